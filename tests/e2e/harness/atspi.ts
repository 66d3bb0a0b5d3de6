// The application's accessible tree as a screen reader reads it through AT-SPI (Debian's
// python3-pyatspi), on the application's own session bus.
import { execFile } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { APP_ID, type App } from './app';
import { pause, STEP_LIMIT_MS, waitFor } from './wait';

const run = promisify(execFile);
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

// Every node of the application, depth first; with `documents` false, the web pages' documents
// without what they hold; with `showingOnly`, only the nodes showing on screen. The application
// must run with accessibility on.
// A walk that goes unanswered for 20 s, or fails, is made again within a step's limit: beside a
// spinning core a walk just after a menu closed failed, and took the wait it served with it.
export async function accessibleTree(app: App, documents = true, showingOnly = false): Promise<AccessibleNode[]> {
  const args = [join(here, 'atspi_tree.py'), APP_ID, ...(documents ? [] : ['--no-documents']), ...(showingOnly ? ['--showing'] : [])];
  const end = Date.now() + STEP_LIMIT_MS;
  let stdout = '';
  for (let walk = 1; ; walk++) {
    try {
      ({ stdout } = await run('/usr/bin/python3', args, {
        env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: app.busAddress() },
        timeout: 20_000,
        maxBuffer: 16 << 20,
      }));
      break;
    } catch (error) {
      if (Date.now() > end) throw error;
      const { killed, stderr } = error as { killed?: boolean; stderr?: string };
      console.log(`accessibility walk ${walk} ${killed ? 'unanswered after 20 s' : `failed: ${stderr ?? String(error)}`}; walking again`);
      await pause(250);
    }
  }
  return stdout
    .split('\n')
    .filter(Boolean)
    .map((line) => JSON.parse(line) as AccessibleNode);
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
