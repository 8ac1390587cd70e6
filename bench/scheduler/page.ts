// The scheduler benchmark inside the web view, on its real audio nodes:
// bundled and run by run.sh through the page driver.
import { runBench, PASSES } from './scheduler';

export function run(): Promise<object> {
  return runBench(() => new OfflineAudioContext(1, 22050, 22050), PASSES, (seconds) => new OfflineAudioContext(1, Math.ceil(seconds * 22050), 22050));
}
