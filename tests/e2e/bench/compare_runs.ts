// Prints the figures of benchmark runs of two binaries side by side: for each figure the median
// over each binary's runs, and the ratio of the second to the first.
//   vite-node bench/compare_runs.ts <A's summary files, comma-separated> <B's, comma-separated>
import { readFileSync } from 'node:fs';
import type { BenchSummary } from './flock_bench';
import { median } from './stats';

const load = (paths: string) => paths.split(',').map((path) => JSON.parse(readFileSync(path, 'utf8')) as BenchSummary);
const runs = [load(process.argv[2]!), load(process.argv[3]!)] as const;
const [labelA, labelB] = ['A', 'B'];

const figures: [string, (summary: BenchSummary) => number, number][] = [
  ['engine floor, frames/s', (s) => s.floorRate, 1],
  ['flock, frames/s', (s) => s.flockRate, 1],
  ['flock / floor (target ≥ 0.70)', (s) => s.fraction, 2],
  ['flock with the pacer off, frames/s', (s) => s.unpacedRate ?? NaN, 1],
  ['  the same / floor', (s) => (s.unpacedRate ?? NaN) / s.floorRate, 2],
  ['p99 / p50 (target ≤ 1.30)', (s) => s.smoothness, 2],
  ['flock held to the target, frames/s', (s) => s.heldRate ?? NaN, 1],
  ['  its frames later than held, %', (s) => 100 * (s.heldLate ?? NaN), 1],
  ["flock's own work, ms CPU/frame (≤ 15)", (s) => s.ownWork, 1],
  ['page CPU, ms/frame', (s) => s.pageCpu, 1],
  ['rasteriser CPU, ms/frame', (s) => s.rasteriserCpu, 1],
  ['scheduled velocity after 5 s, ms', (s) => s.scheduledVelocity[0]!, 1],
  ['scheduled velocity after 60 s, ms', (s) => s.scheduledVelocity[1]!, 1],
  ['bird draw after 5 s, ms', (s) => s.birdDraw[0]!, 1],
];

const column = (text: string) => text.padStart(16);
console.log(`medians of ${runs[0].length} and ${runs[1].length} runs, taken in turns`);
console.log(`${''.padEnd(40)}${column(labelA!)}${column(labelB!)}${column('B / A')}`);
for (const [name, pick, digits] of figures) {
  const [a, b] = runs.map((list) => median(list.map(pick)));
  console.log(`${name.padEnd(40)}${column(a!.toFixed(digits))}${column(b!.toFixed(digits))}${column((b! / a!).toFixed(2))}`);
}
for (const [label, list] of [
  [labelA, runs[0]],
  [labelB, runs[1]],
] as const) {
  console.log(`display ticks per interval, ${label}: ${list.map((s) => s.ticks).join(' | ')}`);
}
