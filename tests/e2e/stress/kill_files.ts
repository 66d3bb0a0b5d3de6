// Kills the real application at random moments while its main view saves the settings and the
// window state and the window moves, then checks both files after every kill. Prints the figures
// and exits non-zero when any file was torn, empty, unreadable or older than a confirmed save.
// Run through scripts/kill-test.sh.
import { runKillCampaign } from './kill_campaign';

const kills = Number(process.argv[2] ?? 1000);
if (!Number.isInteger(kills) || kills < 1) {
  console.error('usage: kill_files.ts <kills>');
  process.exit(2);
}

const median = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor(sorted.length / 2)]! : 0;
};

const started = Date.now();
const report = await runKillCampaign(kills, (line) => process.stderr.write(`${line}\n`));
const minutes = (Date.now() - started) / 60_000;
console.log(`kills:                    ${report.kills}`);
console.log(`settings saves confirmed: ${report.settingsSaves}`);
console.log(`window-state saves:       ${report.windowStateSaves}`);
console.log(`window moves:             ${report.windowMoves}`);
console.log(`files checked:            settings after ${report.settingsChecked} kills, window state after ${report.windowStateChecked}`);
console.log(`kill after (median):      ${median(report.killAfterMs)} ms of saving`);
console.log(`one run (median):         ${median(report.runMs)} ms; whole campaign ${minutes.toFixed(1)} min`);
console.log(`torn, empty or stale:     ${report.failures.length}`);
for (const failure of report.failures) console.log(`  ${failure}`);
process.exit(report.failures.length === 0 && report.kills === kills ? 0 : 1);
