// For every test: when it failed, keep a screenshot of the display, the applications' output, the
// stacks of their processes and the test's waits in tests/e2e/artifacts/; then close every
// application the test left running (but one shared by the file's tests, which its afterAll
// closes) and move the pointer off every window, so that no test starts on a tooltip or a hover
// another one left.
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterEach, beforeEach } from 'vitest';
import { App } from './app';
import { processStacks } from './stacks';
import { waitLog, waitLogText } from './wait';
import { mouseMove, screenshotRoot } from './x11';

const artifacts = resolve(dirname(fileURLToPath(import.meta.url)), '../artifacts');

beforeEach(() => {
  waitLog.length = 0;
});

afterEach(async (context) => {
  const apps = App.running();
  if (context.task.result?.state === 'fail') {
    mkdirSync(artifacts, { recursive: true });
    const name = context.task.name.replace(/[^a-z0-9]+/gi, '-').slice(0, 80);
    await screenshotRoot(join(artifacts, `${name}.png`)).catch(() => undefined);
    // An application that ended says how (run-app.sh's status: 128 + the signal that ended it).
    apps.forEach((app, i) => {
      const status = app.exitStatus();
      const ended = status === undefined ? '' : `[the application ended with status ${status}]\n`;
      writeFileSync(join(artifacts, `${name}-app${i}.log`), app.output() + ended);
    });
    const stacks = await processStacks(apps.flatMap((app) => app.driverGroups())).catch((error: unknown) => `no stacks: ${String(error)}`);
    writeFileSync(join(artifacts, `${name}-stacks.txt`), stacks);
    writeFileSync(join(artifacts, `${name}-waits.log`), waitLogText());
  }
  for (const app of apps) if (!app.shared) await app.close();
  await mouseMove(0, 0);
});
