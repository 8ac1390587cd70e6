// Lets Node import web code that asks the bundler for an asset's URL
// ("file?url"): the import gives the file's name, which is all a drawing
// that never loads the asset needs.
import { register } from 'node:module';

register('data:text/javascript,' + encodeURIComponent(`
export async function resolve(specifier, context, next) {
  if (specifier.endsWith('?url')) {
    return { url: 'data:text/javascript,export default ' + encodeURIComponent(JSON.stringify(specifier)), shortCircuit: true };
  }
  return next(specifier, context);
}`));
