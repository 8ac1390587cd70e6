// The worker that reads packages: whatever a package costs to unpack, parse and
// check is spent here, never on the page's thread.
import { readPackage } from './read';
import { replyTo, type ReadRequest } from './read-reply';

const scope = self as unknown as {
  onmessage: ((e: MessageEvent<ReadRequest>) => void) | null;
  postMessage(message: unknown): void;
};

scope.onmessage = (e) => {
  const { id, bytes } = e.data;
  for (const message of replyTo(id, () => readPackage(bytes))) scope.postMessage(message);
};
