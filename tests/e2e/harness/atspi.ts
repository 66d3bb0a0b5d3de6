// The application's accessible tree as a screen reader reads it through AT-SPI (Debian's
// python3-pyatspi), on the application's own session bus.
import { execFile } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { APP_ID, type App } from './app';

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
export async function accessibleTree(app: App, documents = true, showingOnly = false): Promise<AccessibleNode[]> {
  const args = [join(here, 'atspi_tree.py'), APP_ID, ...(documents ? [] : ['--no-documents']), ...(showingOnly ? ['--showing'] : [])];
  const { stdout } = await run('/usr/bin/python3', args, {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: app.busAddress() },
    timeout: 60_000,
    maxBuffer: 16 << 20,
  });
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

// The names of the toolkit's nodes showing as selected: the menu and the item a keyboard is on.
export async function selected(app: App): Promise<string[]> {
  return (await accessibleTree(app, false, true))
    .filter((node) => node.states.includes('selected'))
    .map((node) => node.name);
}
