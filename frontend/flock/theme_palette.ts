// The flock view's light and dark colours, and how a theme name picks between them.
import { Color, type Scene, type WebGLRenderer } from 'three';
import type { BirdUniforms } from './bird_mesh';

// sRGB colours as the designers wrote them. The dark theme swaps black and white and keeps the
// three role colours.
export const THEME_PALETTE = Object.freeze({
  front: '#111111',
  back: '#ffffff',
  strategicLeaders: '#ee4433',
  strategicConsultants: '#eea233',
  changeChampions: '#ee33a2',
  frontDark: '#ffffff',
  backDark: '#111111',
  strategicLeadersDark: '#ee4433',
  strategicConsultantsDark: '#eea233',
  changeChampionsDark: '#ee33a2',
});

export const DARK_SCHEME_QUERY = '(prefers-color-scheme: dark)';

// The flock view's five theme colours, in linear light.
export interface ThemeColors {
  birdColor: Color;
  backgroundColor: Color;
  strategicLeadersColor: Color;
  strategicConsultantsColor: Color;
  changeChampionsColor: Color;
}

// What the theme recolours; any of them may not exist yet.
export interface ThemeTargets {
  scene: Pick<Scene, 'background'> | null;
  birdUniforms: BirdUniforms | null;
  renderer: Pick<WebGLRenderer, 'setClearColor'> | null;
}

type MatchMedia = (query: string) => { matches: boolean };

function systemMatchMedia(): MatchMedia | undefined {
  return typeof window !== 'undefined' && typeof window.matchMedia === 'function'
    ? (query) => window.matchMedia(query)
    : undefined;
}

// "dark" and "light" decide by themselves; anything else ("system" or a value we don't know)
// follows the system's preference as it is right now.
export function isDarkTheme(theme: string, matchMedia: MatchMedia | undefined = systemMatchMedia()): boolean {
  if (theme === 'dark') return true;
  if (theme === 'light') return false;
  return matchMedia?.(DARK_SCHEME_QUERY).matches ?? false;
}

// three's colour management reads the strings as sRGB and stores linear light.
export function themeColors(dark: boolean): ThemeColors {
  const p = THEME_PALETTE;
  return {
    birdColor: new Color(dark ? p.frontDark : p.front),
    backgroundColor: new Color(dark ? p.backDark : p.back),
    strategicLeadersColor: new Color(dark ? p.strategicLeadersDark : p.strategicLeaders),
    strategicConsultantsColor: new Color(dark ? p.strategicConsultantsDark : p.strategicConsultants),
    changeChampionsColor: new Color(dark ? p.changeChampionsDark : p.changeChampions),
  };
}

// Recolours whatever exists of sky, birds and clear colour. The uniforms keep their own colour
// objects, so a material that holds them sees the change without being rebuilt.
export function paintTheme(targets: ThemeTargets, colors: ThemeColors): void {
  if (targets.scene) targets.scene.background = colors.backgroundColor;
  const uniforms = targets.birdUniforms;
  if (uniforms) {
    uniforms.color.value.copy(colors.birdColor);
    uniforms.strategicLeadersColor.value.copy(colors.strategicLeadersColor);
    uniforms.strategicConsultantsColor.value.copy(colors.strategicConsultantsColor);
    uniforms.changeChampionsColor.value.copy(colors.changeChampionsColor);
  }
  targets.renderer?.setClearColor(colors.backgroundColor);
}

// "light" and "dark" pin the page's style variables through a body class; "system" (and any
// other value) leaves them to the style sheet's own media rule.
export function setThemeClass(body: HTMLElement, theme: string): void {
  body.classList.remove('light', 'dark');
  if (theme === 'light' || theme === 'dark') body.classList.add(theme);
}

// Calls `onChange` whenever the system switches between light and dark, until the returned
// function is called. Without media queries there is nothing to follow.
export function watchSystemScheme(onChange: () => void, win: Window | undefined = globalThis.window): () => void {
  if (!win || typeof win.matchMedia !== 'function') return () => undefined;
  const query = win.matchMedia(DARK_SCHEME_QUERY);
  query.addEventListener('change', onChange);
  return () => query.removeEventListener('change', onChange);
}
