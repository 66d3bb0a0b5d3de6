// @vitest-environment jsdom
// The theme palette: its linear values, the light/dark decision, the body classes, and
// recolouring what exists (and only that).
import { Color } from 'three';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { birdUniforms } from './bird_mesh';
import { FlockSimulation } from './flock_simulation';
import { THEME_PALETTE, isDarkTheme, paintTheme, setThemeClass, themeColors } from './theme_palette';

// The sRGB transfer function, written out independently of three's colour management.
function srgbToLinear(hex: string): [number, number, number] {
  const channel = (offset: number) => {
    const v = parseInt(hex.slice(offset, offset + 2), 16) / 255;
    return v < 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
  };
  return [channel(1), channel(3), channel(5)];
}

const rgb = (color: Color) => [color.r, color.g, color.b];
const fakeSystem = (dark: boolean) => () => ({ matches: dark });

describe('palette', () => {
  it.each([
    ['#111111', [0.0056, 0.0056, 0.0056]],
    ['#ffffff', [1, 1, 1]],
    ['#ee4433', [0.855, 0.058, 0.033]],
    ['#eea233', [0.855, 0.361, 0.033]],
    ['#ee33a2', [0.855, 0.033, 0.361]],
  ])('decodes %s to linear light', (hex, expected) => {
    const color = new Color(hex);
    rgb(color).forEach((value, i) => expect(value).toBeCloseTo(expected[i]!, 3));
  });

  it('gives every entry the linear value of its sRGB string', () => {
    for (const dark of [false, true]) {
      const colors = themeColors(dark);
      const suffix = dark ? 'Dark' : '';
      const pairs: [Color, string][] = [
        [colors.birdColor, THEME_PALETTE[`front${suffix}`]],
        [colors.backgroundColor, THEME_PALETTE[`back${suffix}`]],
        [colors.strategicLeadersColor, THEME_PALETTE[`strategicLeaders${suffix}`]],
        [colors.strategicConsultantsColor, THEME_PALETTE[`strategicConsultants${suffix}`]],
        [colors.changeChampionsColor, THEME_PALETTE[`changeChampions${suffix}`]],
      ];
      for (const [color, hex] of pairs) {
        srgbToLinear(hex).forEach((value, i) => expect(rgb(color)[i]).toBeCloseTo(value, 6));
      }
    }
  });

  it('swaps sky and birds in the dark theme and keeps the role colours', () => {
    const light = themeColors(false);
    const dark = themeColors(true);
    expect(rgb(dark.birdColor)).toEqual(rgb(light.backgroundColor));
    expect(rgb(dark.backgroundColor)).toEqual(rgb(light.birdColor));
    expect(rgb(light.backgroundColor)).toEqual([1, 1, 1]);
    for (const key of ['strategicLeadersColor', 'strategicConsultantsColor', 'changeChampionsColor'] as const) {
      expect(rgb(dark[key])).toEqual(rgb(light[key]));
    }
  });

  it('builds fresh colour objects every time', () => {
    const first = themeColors(false);
    first.birdColor.setRGB(0.5, 0.5, 0.5);
    expect(themeColors(false).birdColor.r).toBeCloseTo(0.0056, 4);
  });
});

describe('isDarkTheme', () => {
  it.each([
    ['light', false, false],
    ['light', true, false],
    ['dark', false, true],
    ['dark', true, true],
    ['system', false, false],
    ['system', true, true],
    ['sepia', false, false],
    ['sepia', true, true],
    ['', true, true],
  ])('theme %j with the system dark=%s is dark=%s', (theme, systemDark, expected) => {
    expect(isDarkTheme(theme, fakeSystem(systemDark))).toBe(expected);
  });

  it('treats a platform without media queries as light', () => {
    expect(isDarkTheme('system', undefined)).toBe(false);
  });
});

describe('body classes', () => {
  it.each([
    ['light', ['keep', 'light']],
    ['dark', ['keep', 'dark']],
    ['system', ['keep']],
    ['sepia', ['keep']],
  ])('theme %j leaves the classes %j', (theme, expected) => {
    for (const before of [[], ['light'], ['dark'], ['light', 'dark']]) {
      document.body.className = ['keep', ...before].join(' ');
      setThemeClass(document.body, theme);
      expect([...document.body.classList]).toEqual(expected);
    }
  });
});

describe('recolouring', () => {
  it('sets sky, clear colour and bird colours, keeping the uniforms’ own colour objects', () => {
    const uniforms = birdUniforms();
    const held = uniforms.color.value;
    const scene = { background: null as unknown };
    const renderer = { setClearColor: vi.fn() };
    const colors = themeColors(true);
    paintTheme({ scene: scene as never, birdUniforms: uniforms, renderer }, colors);

    expect(scene.background).toBe(colors.backgroundColor);
    expect(renderer.setClearColor).toHaveBeenCalledWith(colors.backgroundColor);
    expect(uniforms.color.value).toBe(held);
    expect(rgb(uniforms.color.value)).toEqual([1, 1, 1]);
    expect(rgb(uniforms.strategicLeadersColor.value)).toEqual(rgb(colors.strategicLeadersColor));
    expect(rgb(uniforms.strategicConsultantsColor.value)).toEqual(rgb(colors.strategicConsultantsColor));
    expect(rgb(uniforms.changeChampionsColor.value)).toEqual(rgb(colors.changeChampionsColor));
  });

  it('skips what does not exist yet', () => {
    expect(() => paintTheme({ scene: null, birdUniforms: null, renderer: null }, themeColors(false))).not.toThrow();
  });

  describe('the flock view before init', () => {
    afterEach(() => {
      document.body.innerHTML = '';
      document.body.className = '';
      vi.restoreAllMocks();
    });

    it('records the theme and sets the body class, touching nothing else', () => {
      document.body.innerHTML = '<div class="flock"></div>';
      document.body.className = '';
      vi.spyOn(console, 'warn').mockImplementation(() => undefined);
      const flock = new FlockSimulation('.flock');
      for (const theme of ['dark', 'light', 'system', 'sepia']) {
        expect(() => flock.applyTheme(theme)).not.toThrow();
        expect(flock.currentTheme).toBe(theme);
      }
      expect([...document.body.classList]).toEqual([]);
      flock.applyTheme('dark');
      expect([...document.body.classList]).toEqual(['dark']);
      flock.destroy();
    });
  });
});
