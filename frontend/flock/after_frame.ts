// Runs work in a task of its own, right after the current one. The flock's step goes there: the
// engine hands a frame to the compositor once the frame's callback has returned, and waits for
// all the GL work issued until then, so compute passes issued in the callback itself would hold
// the frame back until they were done.
export class AfterFrame {
  private channel: MessageChannel | null = null;
  private work: (() => void) | null = null;

  // Work already waiting runs first, so none is lost.
  schedule(work: () => void): void {
    this.runPending();
    this.work = work;
    const channel = this.openChannel();
    if (channel) channel.port2.postMessage(null);
    else setTimeout(() => this.runPending(), 0);
  }

  // Work waiting now does not run.
  cancel(): void {
    this.work = null;
  }

  dispose(): void {
    this.cancel();
    this.channel?.port1.close();
    this.channel?.port2.close();
    this.channel = null;
  }

  private runPending(): void {
    const work = this.work;
    this.work = null;
    work?.();
  }

  // Opened at the first use: an open port keeps a test runner's process alive.
  private openChannel(): MessageChannel | null {
    if (!this.channel && typeof MessageChannel !== 'undefined') {
      this.channel = new MessageChannel();
      this.channel.port1.onmessage = () => this.runPending();
    }
    return this.channel;
  }
}
