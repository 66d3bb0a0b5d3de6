// Starts the real application through WebKitWebDriver, each in its own home folder and session
// bus, and gives tests its views (WebDriver), its process, its files and its output.
import { spawnSync, type ChildProcess } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { connect, createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { remote } from 'webdriverio';
import { signalGroup, spawnInGroup } from './processes';
import { STEP_LIMIT_MS, waitFor } from './wait';
import { waitForWindow } from './x11';

const here = dirname(fileURLToPath(import.meta.url));
export const APP_ID = 'app.plumora.Plumora';

// The binary under test: PLUMORA_BINARY, or the test build's.
export function binaryPath(): string {
  const binary = process.env.PLUMORA_BINARY ?? resolve(here, '../../../build/test/plumora');
  if (!existsSync(binary)) throw new Error(`no application binary at ${binary} (set PLUMORA_BINARY)`);
  return binary;
}

async function freePort(): Promise<number> {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      server.close(() => resolvePort(port));
    });
  });
}

// The environment a run of the application gets: its own home and data folders, and where the
// launcher script (run-app.sh) keeps the process id, the output and the exit status.
export function appEnvironment(home: string, dir: string, accessibility = false): NodeJS.ProcessEnv {
  const { GTK_A11Y: _a11y, NO_AT_BRIDGE: _bridge, ...inherited } = process.env;
  return {
    ...inherited,
    HOME: home,
    XDG_DATA_HOME: join(home, '.local', 'share'),
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_CACHE_HOME: join(home, '.cache'),
    ...(accessibility ? {} : { GTK_A11Y: 'none', NO_AT_BRIDGE: '1' }),
    PLUMORA_E2E_BINARY: binaryPath(),
    PLUMORA_E2E_DIR: dir,
    PLUMORA_E2E_LOG: join(dir, 'app.log'),
  };
}

// What WebKitWebDriver starts in place of the application.
export const LAUNCHER = { 'webkitgtk:browserOptions': { binary: join(here, 'run-app.sh'), args: ['--automation'] } };

export interface LaunchOptions {
  // Files to place in the application's data folder before it starts (name → content).
  files?: Record<string, string>;
  // Reuse the home folder of an earlier run (to test what survives a restart).
  home?: string;
  // Let the application talk to the accessibility bus, as it does on a desktop (tests that do
  // not read its accessible tree keep it off: starting the bus costs time).
  accessibility?: boolean;
  // Variables to set (a string) or remove (undefined) in the application's environment, for
  // another display: harness/wayland.ts's waylandEnvironment, say.
  env?: Record<string, string | undefined>;
  // One app for every test of a file (launched in beforeAll, closed in afterAll): the cleanup
  // after each test leaves it running. For tests that need no fresh home or process.
  shared?: boolean;
}

const running = new Set<App>();

// Removes a run's folder. Without a runtime folder the desktop's document portal mounts itself
// under the home's cache (`.cache/doc`), and a portal that ended with the session may leave that
// mount behind, which no unlink can remove: it is unmounted first. A folder that still cannot go
// is left in the temporary folder with a warning; it fails no test.
function removeFolder(folder: string): void {
  try {
    rmSync(folder, { recursive: true, force: true });
    return;
  } catch {
    spawnSync('fusermount', ['-uz', join(folder, '.cache', 'doc')], { stdio: 'ignore' });
  }
  try {
    rmSync(folder, { recursive: true, force: true });
  } catch (error) {
    console.warn(`left ${folder} behind: ${String(error)}`);
  }
}

// Starts WebKitWebDriver on a free port, in a process group of its own; `args` say how it
// reaches the application (by starting it, or at the address of one already running).
// Resolves once it listens there: on a busy machine it was not listening yet when the WebDriver
// client's own retries of a refused connection had ended, about 2 s after the start. The port
// is free when chosen, but another socket may take it before the driver binds it: a driver that
// ends before it listens is started again on another port.
export async function spawnDriver(args: string[], env: NodeJS.ProcessEnv): Promise<{ driver: ChildProcess; port: number }> {
  for (let attempt = 1; ; attempt++) {
    const port = await freePort();
    const started = Date.now();
    const driver = spawnInGroup(args[0]!, [...args.slice(1), `--port=${port}`], {
      env,
      stdio: ['ignore', 'ignore', 'ignore'],
    });
    let ended: string | undefined;
    driver.once('exit', (status, signal) => (ended = signal ?? `status ${status}`));
    const listening = await waitFor(
      `WebKitWebDriver to listen on port ${port}`,
      async () => (ended !== undefined ? false : (await accepts(port)) || undefined),
    );
    // Idle, it listens within about 100 ms; a slow start is reported, to be found in the logs.
    const took = Date.now() - started;
    if (listening && took > 2000) console.warn(`WebKitWebDriver listened only after ${took} ms (${args.join(' ')})`);
    if (listening) return { driver, port };
    const failure = `WebKitWebDriver ended (${ended}) before it listened on port ${port}`;
    if (attempt === 3) throw new Error(failure);
    console.warn(`${failure}; starting it again`);
  }
}

// Whether something on this machine accepts connections on `port`.
function accepts(port: number): Promise<boolean> {
  return new Promise((resolveAccepts) => {
    const socket = connect(port, '127.0.0.1');
    socket.once('connect', () => {
      socket.destroy();
      resolveAccepts(true);
    });
    socket.once('error', () => {
      socket.destroy();
      resolveAccepts(false);
    });
  });
}

// A WebDriver session through the driver on `port`.
export function openSession(port: number, capabilities: object): Promise<WebdriverIO.Browser> {
  return remote({
    hostname: '127.0.0.1',
    port,
    logLevel: 'error',
    // webdriverio sends a request again when it failed or timed out. The engine's driver answers
    // some requests with a passing error ("Could not parse script result"), so that stays. A
    // request waits two steps' limits before it is sent again: a session request sent again
    // after 60 s, while the first was still starting the application on a busy machine, was
    // refused ("Maximum number of active sessions").
    connectionRetryCount: 20,
    connectionRetryTimeout: 2 * STEP_LIMIT_MS,
    // webdriverio's own waits (waitUntil, waitForExist) give up after as long as the harness's.
    waitforTimeout: STEP_LIMIT_MS,
    capabilities: capabilities as WebdriverIO.Capabilities,
  });
}

// Ends a session. One whose application or page died may never answer: this waits 5 s at most,
// and no longer than until `gone` says the application has ended (polled every 50 ms).
export async function endSession(browser: WebdriverIO.Browser, gone: () => boolean = () => false): Promise<void> {
  let settled = false;
  const ended = browser.deleteSession().catch(() => undefined);
  const appGone = (async () => {
    for (const end = Date.now() + 5000; !settled && !gone() && Date.now() < end; ) {
      await new Promise((r) => setTimeout(r, 50));
    }
  })();
  await Promise.race([ended, appGone]);
  settled = true;
}

// A driver whose session cannot be opened is ended with what it started.
async function startDriver(args: string[], env: NodeJS.ProcessEnv, capabilities: object): Promise<[WebdriverIO.Browser, ChildProcess]> {
  const { driver, port } = await spawnDriver(args, env);
  try {
    return [await openSession(port, capabilities), driver];
  } catch (error) {
    signalGroup(driver.pid, 'SIGKILL');
    throw error;
  }
}

export class App {
  private exited = false;
  private readonly drivers: ChildProcess[];

  private constructor(
    public browser: WebdriverIO.Browser,
    driver: ChildProcess,
    readonly home: string,
    readonly dir: string,
    readonly shared = false,
  ) {
    this.drivers = [driver];
  }

  // The application's data folder ($XDG_DATA_HOME/<id>).
  get dataDir(): string {
    return join(this.home, '.local', 'share', APP_ID);
  }

  static async launch(options: LaunchOptions = {}): Promise<App> {
    const home = options.home ?? mkdtempSync(join(tmpdir(), 'plumora-home-'));
    const dir = mkdtempSync(join(tmpdir(), 'plumora-run-'));
    const dataDir = join(home, '.local', 'share', APP_ID);
    for (const [name, content] of Object.entries(options.files ?? {})) {
      mkdirSync(dataDir, { recursive: true });
      writeFileSync(join(dataDir, name), content);
    }
    const env = { ...appEnvironment(home, dir, options.accessibility), ...options.env };
    const [browser, driver] = await startDriver(['dbus-run-session', '--', 'WebKitWebDriver'], env, LAUNCHER);
    const app = new App(browser, driver, home, dir, options.shared ?? false);
    running.add(app);
    await app.waitForDocument();
    return app;
  }

  // A new WebDriver session on the same running application. WebKit ends a session when the web
  // process of a page it drives dies; the application itself runs on.
  async reconnect(): Promise<void> {
    const target = readFileSync(join(this.dir, 'inspector.address'), 'utf8').trim();
    if (!target) throw new Error('the application has no automation server address');
    await endSession(this.browser, () => this.exitStatus() !== undefined);
    const [browser, driver] = await startDriver(['WebKitWebDriver', `--target=${target}`], process.env, LAUNCHER);
    this.drivers.push(driver);
    this.browser = browser;
  }

  pid(): number {
    return Number(readFileSync(join(this.dir, 'app.pid'), 'utf8'));
  }

  busAddress(): string {
    return readFileSync(join(this.dir, 'bus.address'), 'utf8').trim();
  }

  // Everything the application printed, web view console messages included.
  output(): string {
    const file = join(this.dir, 'app.log');
    return existsSync(file) ? readFileSync(file, 'utf8') : '';
  }

  // Console messages of the views, as "<LEVEL> <text>" (LOG, INFO, WARN, ERROR, DEBUG).
  consoleLines(): string[] {
    const lines: string[] = [];
    for (const line of this.output().split('\n')) {
      const match = /CONSOLE ((?:LOG|INFO|WARN|ERROR|DEBUG|SECURITY ERROR) .*)$/.exec(line);
      if (match) lines.push(match[1]!);
    }
    return lines;
  }

  async waitForDocument(): Promise<void> {
    await waitFor('the document to load', async () =>
      (await this.browser.execute(() => document.readyState)) === 'complete' ? true : undefined,
    );
  }

  // The X window of this process with the given name.
  async xWindow(name = '^Plumora$'): Promise<string> {
    return waitForWindow(this.pid(), name);
  }

  // Switches WebDriver to the window showing `page` (e.g. "config.html").
  async switchToPage(page: string, timeoutMs = STEP_LIMIT_MS): Promise<void> {
    await waitFor(
      `a window showing ${page}`,
      async () => {
        for (const handle of await this.browser.getWindowHandles()) {
          // A window that is closing may still be listed but no longer answer.
          const url = await this.browser
            .switchToWindow(handle)
            .then(() => this.browser.getUrl())
            .catch(() => '');
          if (url.endsWith(`/${page}`)) return true;
        }
        return undefined;
      },
      timeoutMs,
    );
  }

  exitStatus(): number | undefined {
    const file = join(this.dir, 'exit.status');
    if (!existsSync(file)) return undefined;
    const text = readFileSync(file, 'utf8').trim();
    return text === '' ? undefined : Number(text);
  }

  async waitForExit(timeoutMs = STEP_LIMIT_MS): Promise<number> {
    const status = await waitFor('the application to exit', () => this.exitStatus(), timeoutMs);
    this.exited = true;
    return status;
  }

  // Ends the session and every process of this run; keeps the home folder when asked.
  async close(options: { keepHome?: boolean } = {}): Promise<void> {
    running.delete(this);
    if (!this.exited) await endSession(this.browser, () => this.exitStatus() !== undefined);
    // The first driver's group holds the application; later ones only talk to it.
    for (const signal of ['SIGTERM', 'SIGKILL'] as const) {
      for (const driver of [...this.drivers].reverse()) signalGroup(driver.pid, signal);
      // Up to 200 ms for a clean exit, no longer than the processes take to go.
      for (let end = Date.now() + 200; signal === 'SIGTERM' && Date.now() < end && this.driverGroupsAlive(); ) {
        await new Promise((r) => setTimeout(r, 20));
      }
    }
    removeFolder(this.dir);
    if (!options.keepHome) removeFolder(this.home);
  }

  // The process groups of this run's drivers: the first also holds the application.
  driverGroups(): number[] {
    return this.drivers.flatMap((driver) => (driver.pid ? [driver.pid] : []));
  }

  private driverGroupsAlive(): boolean {
    return this.drivers.some((driver) => {
      try {
        if (driver.pid) process.kill(-driver.pid, 0);
        return Boolean(driver.pid);
      } catch {
        return false;
      }
    });
  }

  static running(): App[] {
    return [...running];
  }
}
