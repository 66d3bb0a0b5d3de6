// Marks on the way from the document's start to the first frame with birds, on the wall clock
// (ms since the Unix epoch, so they line up with the host's and the screen's). Once that frame
// has been handed to the engine they go to the console in one line, with the document's own
// navigation times, for the start-up benchmark (which reads the test build's console).
export const STARTUP_MARKS_PREFIX = 'Start-up marks:';

const now = (): number => performance.timeOrigin + performance.now();

let marks: [string, number][] | null = [];

export function markStartup(name: string): void {
  marks?.push([name, now()]);
}

// Navigation times of the document: request, response, parsed.
function navigationMarks(): [string, number][] {
  const entry = performance.getEntriesByType?.('navigation')[0] as PerformanceNavigationTiming | undefined;
  if (!entry) return [];
  const at = (time: number): number => performance.timeOrigin + time;
  return [
    ['navigation start', performance.timeOrigin],
    ['response end', at(entry.responseEnd)],
    ['document parsed', at(entry.domInteractive)],
  ];
}

// Logs the marks once; later calls do nothing.
export function reportStartup(): void {
  if (marks === null) return;
  const all = [...navigationMarks(), ...marks].sort((a, b) => a[1] - b[1]);
  marks = null;
  console.info(`${STARTUP_MARKS_PREFIX} ${JSON.stringify(Object.fromEntries(all.map(([name, at]) => [name, Math.round(at * 10) / 10])))}`);
}
