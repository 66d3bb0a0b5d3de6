// Runs `start` once the document has been parsed: at DOMContentLoaded, or at once when that has
// already happened.
export function whenParsed(start: () => void): void {
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', start, { once: true });
  } else {
    start();
  }
}
