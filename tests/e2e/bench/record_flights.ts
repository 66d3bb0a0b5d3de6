// Records the flight states the exactness tests and the benchmark replay: launches the
// application, lets the flock fly and keeps the state after 5 s and after 60 s of flight in
// fixtures/flight-<s>s.json. Run through scripts/bench.sh --record.
import { App } from '../harness/app';
import { RECORDED_FLIGHTS, flightFile, recordFlights, saveFlight } from '../gpu/flight_states';

async function main(): Promise<void> {
  const app = await App.launch();
  try {
    await app.browser.waitUntil(() => app.browser.execute(() => (window as any).flockInstance?.animationFrameId != null), {
      timeout: 120_000,
      timeoutMsg: 'the flock did not start',
    });
    await app.browser.setTimeout({ script: 1_800_000 });
    for (const state of await recordFlights(app.browser, RECORDED_FLIGHTS)) {
      saveFlight(state);
      console.log(`${flightFile(Math.round(state.flightSeconds))}: ${state.flightSeconds.toFixed(2)} s of flight in ${state.steps} steps`);
    }
  } finally {
    await app.close();
  }
}

main().catch((error: unknown) => {
  console.error(error);
  process.exit(1);
});
