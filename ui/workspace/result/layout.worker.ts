// The layout worker: says it runs, then parses, checks and derives the one layout result it is
// handed and answers with each collection packed and then the rest of the derived layout, or with
// the failure's kind, status and message.
import { layoutMessages, transferablesOf } from "./layoutFromBody";

self.onmessage = (event: MessageEvent<ArrayBuffer>) => {
  for (const message of layoutMessages(event.data)) self.postMessage(message, { transfer: transferablesOf(message) });
};
self.postMessage({ ready: true });
