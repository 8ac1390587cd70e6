// Whether a text is written in any file under the given paths, as UTF-8 or as UTF-16 in
// either byte order (the web view keeps local storage as UTF-16).
//   node find-text.mjs TEXT PATH...   prints each file that holds it; exit 0 when found, 1 when not
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';

const [text, ...paths] = process.argv.slice(2);
if (!text || paths.length === 0) {
  console.error('usage: find-text.mjs TEXT PATH...');
  process.exit(64);
}
const le = Buffer.from(text, 'utf16le');
const be = Buffer.from(le).swap16();
const forms = [Buffer.from(text, 'utf8'), le, be];

function* files(path) {
  let st;
  try {
    st = statSync(path);
  } catch {
    return;
  }
  if (st.isDirectory()) for (const name of readdirSync(path)) yield* files(join(path, name));
  else if (st.isFile()) yield path;
}

let found = false;
for (const path of paths) {
  for (const file of files(path)) {
    let bytes;
    try {
      bytes = readFileSync(file);
    } catch {
      continue;
    }
    if (forms.some((f) => bytes.includes(f))) {
      console.log(file);
      found = true;
    }
  }
}
process.exit(found ? 0 : 1);
