// Creates the title bar controller when the document has a title bar.
// (Placeholder until the title bar lands.)
export function startTitlebar(): void {}
