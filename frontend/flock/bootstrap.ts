// Start routine of the main document: settings, then the one flock view.
// (Placeholder until the flock view lands.)
export async function bootstrap(): Promise<void> {}
