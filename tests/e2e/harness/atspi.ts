// The application's accessible tree as a screen reader reads it through AT-SPI (Debian's
// python3-pyatspi), on the application's own session bus.
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { APP_ID, type App } from './app';
import { signalGroup, spawnInGroup } from './processes';
import { deadline, pause, STEP_LIMIT_MS, waitFor } from './wait';

const here = dirname(fileURLToPath(import.meta.url));

export interface AccessibleNode {
  depth: number;
  role: string;
  name: string;
  description: string;
  states: string[];
  // The key binding of the node's first action: menu items carry their shortcut there.
  keys: string;
}

// One walk of the tree by the script, in a process group of its own. It ends when the script
// exits, or after `timeoutMs` (answered as null), and takes whatever the script left running in
// its group with it: a process it started on the bus could otherwise hold its output open long
// after the script itself had gone, and the walk would end only then.
function walkOnce(args: string[], env: NodeJS.ProcessEnv, timeoutMs: number): Promise<string | null> {
  return new Promise((resolve, reject) => {
    const child = spawnInGroup('/usr/bin/python3', args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    child.stdout!.on('data', (chunk: Buffer) => (stdout += chunk.toString()));
    child.stderr!.on('data', (chunk: Buffer) => (stderr += chunk.toString()));
    let ended: { code: number | null; signal: NodeJS.Signals | null } | null = null;
    const timer = setTimeout(() => signalGroup(child.pid, 'SIGKILL'), timeoutMs);
    child.once('error', (error) => {
      clearTimeout(timer);
      reject(error);
    });
    child.once('exit', (code, signal) => {
      ended = { code, signal };
      clearTimeout(timer);
      signalGroup(child.pid, 'SIGKILL');
    });
    // Once the group is gone its output closes, with everything the script printed read.
    child.once('close', () => {
      if (ended?.code === 0) resolve(stdout);
      else if (ended?.signal === 'SIGKILL') resolve(null);
      else reject(new Error(`the accessibility walk ended with ${ended?.signal ?? `status ${ended?.code}`}: ${stderr.trim()}`));
    });
  });
}

// Every node of the application, depth first; with `documents` false, the web pages' documents
// without what they hold; with `showingOnly`, only the nodes showing on screen. The application
// must run with accessibility on. A walk that goes unanswered for 20 s, or fails, is made again
// within a step's limit: beside a spinning core walks just after a menu closed failed, and took
// the waits they served with them.
export async function accessibleTree(app: App, documents = true, showingOnly = false): Promise<AccessibleNode[]> {
  const args = [join(here, 'atspi_tree.py'), APP_ID, ...(documents ? [] : ['--no-documents']), ...(showingOnly ? ['--showing'] : [])];
  const env = { ...process.env, DBUS_SESSION_BUS_ADDRESS: app.busAddress() };
  const passed = deadline(STEP_LIMIT_MS);
  for (let walk = 1; ; walk++) {
    let stdout: string | null;
    try {
      stdout = await walkOnce(args, env, 20_000);
      if (stdout !== null) {
        return stdout
          .split('\n')
          .filter(Boolean)
          .map((line) => JSON.parse(line) as AccessibleNode);
      }
      if (passed()) throw new Error(`accessibility walks unanswered for ${STEP_LIMIT_MS} ms`);
      console.log(`accessibility walk ${walk} unanswered after 20 s; walking again`);
    } catch (error) {
      if (passed()) throw error;
      console.log(`accessibility walk ${walk} failed: ${String(error)}; walking again`);
    }
    await pause(250);
  }
}

// The toolkit's own nodes (windows, their buttons and menus) showing on screen with the given
// role, as [name, key binding] pairs.
export async function showing(app: App, role: string): Promise<[string, string][]> {
  return (await accessibleTree(app, false, true))
    .filter((node) => node.role === role)
    .map((node) => [node.name, node.keys]);
}

// Waits until the toolkit's nodes showing with each role of `expected` are exactly the listed
// [name, key binding] pairs, all in one reading of the tree. The nodes' states reach the
// accessibility bus one after the other, later on a busy machine: a menu can show there before
// the button that opened it. Fails with the last reading.
export async function showingBecomes(app: App, expected: Record<string, [string, string][]>): Promise<void> {
  const read = async () => {
    const nodes = await accessibleTree(app, false, true);
    return Object.fromEntries(
      Object.keys(expected).map((role) => [role, nodes.filter((node) => node.role === role).map((node) => [node.name, node.keys])]),
    );
  };
  let last = {};
  await waitFor(`showing ${JSON.stringify(expected)}`, async () => {
    last = await read();
    return JSON.stringify(last) === JSON.stringify(expected) || undefined;
  }).catch((error: Error) => {
    throw new Error(`${error.message}; last showing ${JSON.stringify(last)}`);
  });
}

// The names of the toolkit's nodes showing as selected: the menu and the item a keyboard is on.
export async function selected(app: App): Promise<string[]> {
  return (await accessibleTree(app, false, true))
    .filter((node) => node.states.includes('selected'))
    .map((node) => node.name);
}
