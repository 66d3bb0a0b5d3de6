// What a window shows on the screen, frame by frame, measured by the test build's frame_probe
// tool (a screenshot tool is far too slow for frames 50 ms apart on a busy machine).
import { spawn, type ChildProcess } from 'node:child_process';
import { testTool, xdotool } from './x11';
import { deadline, STEP_LIMIT_MS } from './wait';

// One frame's figures: where the window was, its median luma (0-255), the largest connected
// areas of light (luma > 200, with its bounding box in the window) and dark (luma < 96) pixels,
// and the longest run of light pixels along the window's edges (its 4 outermost rows and
// columns).
export interface Frame {
  t: number;
  x: number;
  y: number;
  w: number;
  h: number;
  median: number;
  light: number;
  lightBox: [number, number, number, number];
  dark: number;
  edge: number;
}

export class FrameProbe {
  readonly frames: Frame[] = [];
  // How the tool ended, once it has: a test whose frames stopped coming says so.
  ended: string | null = null;
  private readonly done: Promise<void>;

  private constructor(private readonly child: ChildProcess) {
    let pending = '';
    child.stdout!.on('data', (chunk: Buffer) => {
      pending += chunk.toString();
      const lines = pending.split('\n');
      pending = lines.pop()!;
      for (const line of lines) if (line.trim()) this.frames.push(JSON.parse(line) as Frame);
    });
    this.done = new Promise((resolveDone) =>
      child.once('exit', (code, signal) => {
        this.ended = signal ? `ended by ${signal}` : `exited with status ${code}`;
        resolveDone();
      }),
    );
  }

  // Starts measuring the X window `id` every `intervalMs`.
  static start(id: string, intervalMs: number): FrameProbe {
    return new FrameProbe(spawn(testTool('frame_probe'), [id, String(intervalMs)], { stdio: ['ignore', 'pipe', 'inherit'] }));
  }

  async stop(): Promise<Frame[]> {
    this.child.kill('SIGTERM');
    await this.done;
    return this.frames;
  }
}

// The first visible window named like `name` on the display, as soon as it maps (polled every
// 20 ms, for a test that must see a window's first frames).
export async function firstWindowNamed(name: string, timeoutMs = STEP_LIMIT_MS): Promise<string> {
  const passed = deadline(timeoutMs);
  for (;;) {
    const found = await xdotool('search', '--onlyvisible', '--name', name).catch(() => '');
    if (found) return found.split('\n')[0]!;
    if (passed()) throw new Error(`no window "${name}" appeared`);
    await new Promise((r) => setTimeout(r, 20));
  }
}
