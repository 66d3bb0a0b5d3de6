// Why the window shows no flock, said in the window and in the host's log (through the console,
// which the page forwards to the host's standard error).
export type FlockFailureKind = 'no-webgl2' | 'compute' | 'rebuild';

export class FlockFailure extends Error {
  constructor(
    readonly kind: FlockFailureKind,
    readonly detail = '',
  ) {
    super(failureText(kind, detail).reason);
    this.name = 'FlockFailure';
  }
}

export interface FailureText {
  reason: string;
  advice: string[];
}

const DRIVER_ADVICE = "Check that Mesa's OpenGL drivers are installed (on Debian: the package libgl1-mesa-dri).";
const TERMINAL_ADVICE = 'Start Plumora from a terminal (run plumora) to see what it reports.';

export function failureText(kind: FlockFailureKind, detail = ''): FailureText {
  const suffix = detail ? ` (${detail})` : '';
  switch (kind) {
    case 'no-webgl2':
      return {
        reason: 'The flock needs WebGL 2, and the graphics stack did not provide it.',
        advice: [
          DRIVER_ADVICE,
          'Make sure no MESA_GL_VERSION_OVERRIDE or MESA_GLES_VERSION_OVERRIDE holds OpenGL below version 3.',
          TERMINAL_ADVICE,
        ],
      };
    case 'compute':
      return {
        reason: `The flock's simulation could not be set up on the graphics processor${suffix}.`,
        advice: [DRIVER_ADVICE, 'Float render targets are required: a driver without them cannot run the flock.', TERMINAL_ADVICE],
      };
    case 'rebuild':
      return {
        reason: `The graphics context was lost and the flock could not be rebuilt on the new one${suffix}.`,
        advice: ['Restart Plumora (Ctrl+Q, then start it again).', DRIVER_ADVICE, TERMINAL_ADVICE],
      };
  }
}

// A FlockFailure as it is, anything else as a failed set-up with its text.
export function asFlockFailure(error: unknown): FlockFailure {
  if (error instanceof FlockFailure) return error;
  return new FlockFailure('compute', error instanceof Error ? error.message : String(error));
}

// Shows `failure` in `container` (replacing an earlier message) and writes it to the console.
// The message takes its colours from the page's theme variables.
export function showFlockFailure(container: HTMLElement, failure: FlockFailure): HTMLElement {
  const { reason, advice } = failureText(failure.kind, failure.detail);
  console.error(`No flock: ${reason} ${advice.join(' ')}`);
  container.querySelector('.flock-failure')?.remove();
  const doc = container.ownerDocument;
  const box = doc.createElement('div');
  box.className = 'flock-failure';
  box.setAttribute('role', 'alert');
  box.dataset['kind'] = failure.kind;
  const heading = doc.createElement('h1');
  heading.textContent = 'No flock to show';
  const why = doc.createElement('p');
  why.textContent = reason;
  const list = doc.createElement('ul');
  for (const line of advice) {
    const item = doc.createElement('li');
    item.textContent = line;
    list.appendChild(item);
  }
  box.append(heading, why, list);
  container.appendChild(box);
  return box;
}
