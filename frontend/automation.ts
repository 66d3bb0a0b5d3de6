// Hooks the real-engine tests and the benchmark reach through the page. Only a build in the
// automation mode (the test binary's) installs them; the shipped bundle leaves this module out.
import { neighbourReport } from './flock/neighbour_reports';

declare global {
  interface Window {
    __plumoraAutomation?: { neighbourReport: typeof neighbourReport };
  }
}

export function installAutomationHooks(): void {
  window.__plumoraAutomation = { neighbourReport };
}
