// Helpers of the draw cases, between the page driver and the PNG files.
//   node tool.mjs refs DIR            prints `const refs = {...};` with DIR/draw-*.png as data URLs
//   node tool.mjs save OUT.json DIR   writes the pictures in the driver's output to DIR/NAME.png;
//                                     prints what differed and exits 1 unless the output is `true`
import { readFileSync, readdirSync, writeFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';

const [command, a, b] = process.argv.slice(2);

if (command === 'refs') {
  const refs = {};
  for (const file of readdirSync(a).filter((f) => /^draw-.*\.png$/.test(f)).sort()) {
    refs[file.slice(0, -4)] = `data:image/png;base64,${readFileSync(join(a, file)).toString('base64')}`;
  }
  process.stdout.write(`const refs = ${JSON.stringify(refs)};\n`);
} else if (command === 'save') {
  const text = readFileSync(a, 'utf8').trim();
  const result = JSON.parse(text || 'null');
  if (result === true) process.exit(0);
  mkdirSync(b, { recursive: true });
  // Either { name: dataUrl } (all pictures) or a list of differing shots.
  const shots = Array.isArray(result) ? result : result && typeof result === 'object' && !result.error
    ? Object.entries(result).map(([name, png]) => ({ name, png })) : [];
  for (const shot of shots) {
    if (typeof shot.png === 'string') {
      writeFileSync(join(b, `${shot.name}.png`), Buffer.from(shot.png.slice(shot.png.indexOf(',') + 1), 'base64'));
    }
    const { png: _png, ...rest } = shot; // the picture went to its file; the rest is printed
    if (Array.isArray(result)) console.log(JSON.stringify(rest), `-> ${join(b, `${shot.name}.png`)}`);
  }
  if (!Array.isArray(result) && shots.length > 0) {
    console.log(`${shots.length} pictures written to ${b}`);
    process.exit(0);
  }
  if (!Array.isArray(result)) console.log(text.slice(0, 2000));
  process.exit(1);
} else {
  console.error('usage: tool.mjs refs DIR | save OUT.json DIR');
  process.exit(64);
}
