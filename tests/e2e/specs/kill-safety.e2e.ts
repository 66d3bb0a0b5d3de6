// Crash safety of the settings and window-state files in the real application: a short form of
// scripts/kill-test.sh (which runs 1000 kills).
import { describe, expect, it } from 'vitest';
import { runKillCampaign } from '../stress/kill_campaign';

// Each kill is a full start of the application; on two busy cores one takes 3 to 6 s.
const KILLS = 20;

describe('both data files under SIGKILL', () => {
  it(`parse and hold a version written after each of ${KILLS} kills while the view saves and the window moves`, async () => {
    const report = await runKillCampaign(KILLS);
    expect(report.failures).toEqual([]);
    expect(report.kills).toBe(KILLS);
    // The files were really there to check, and written many times over.
    expect(report.settingsChecked).toBe(KILLS);
    expect(report.windowStateChecked).toBe(KILLS);
    expect(report.settingsSaves).toBeGreaterThanOrEqual(KILLS);
    expect(report.windowMoves).toBeGreaterThan(KILLS);
  }, 600_000);
});
