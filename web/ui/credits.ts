// The works of others inside the player and where their licences are read:
// the sound bank's readme and licence travel in the script as a Markdown data
// URL; the font's licence is an asset beside the font.

import soundBankReadme from '../assets/samples/FluidR3-README.txt?raw';
import soundBankCopyright from '../assets/samples/FluidR3-LICENSE.txt?raw';
import { musicFontLicenseUrl } from '../draw';

/** The sound bank's own readme and licence as one Markdown text. */
export const soundBankDocument: string = [
  '# Accordion sound',
  '',
  'The accordion samples of the player come from two works: the **Fluid (R3) SoundFont**',
  '(Release 3, 2000–2002 and 2008) by Frank Wen, and **FluidR3_GM**, the General MIDI bank',
  'derived from it and packaged in February 2008 by Toby Smithe. Six accordion zones were',
  'cut from FluidR3_GM unchanged and stored as FLAC files.',
  '',
  '## Readme of the sound bank',
  '',
  '```text',
  soundBankReadme.trimEnd(),
  '```',
  '',
  '## Copyright and licence (MIT)',
  '',
  '```text',
  soundBankCopyright.trimEnd(),
  '```',
  '',
].join('\n');

function base64Utf8(text: string): string {
  const bytes = new TextEncoder().encode(text);
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary);
}

/** Link target of the sound credits. */
export const soundLicenseUrl: string = `data:text/markdown;charset=utf-8;base64,${base64Utf8(soundBankDocument)}`;

function absolute(url: string): string {
  try {
    return new URL(url, import.meta.url).href;
  } catch {
    // A script address that is no base URL (a test's module): the relative link still works in the page.
    return url;
  }
}

/** Link target of the music-font credits: the licence asset, resolved against the script's own URL. */
export const fontLicenseUrl: string = absolute(musicFontLicenseUrl);
