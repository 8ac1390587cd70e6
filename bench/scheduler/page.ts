// The scheduler benchmark inside the web view, on its real audio nodes:
// bundled and run by run.sh through the page driver.
import { runBench, renderedSteps, PASSES } from './scheduler';

export function run(): Promise<object> {
  const offline = (seconds: number) => new OfflineAudioContext(1, Math.ceil(seconds * 22050), 22050);
  return runBench(offline, renderedSteps, PASSES, offline);
}
