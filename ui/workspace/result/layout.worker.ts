// The layout worker: parses, checks and derives one downloaded layout result and answers with each
// collection packed and then the rest of the derived layout, or with the failure's kind,
// status and message.
import { layoutMessages, transferablesOf } from "./layoutFromBody";

self.onmessage = (event: MessageEvent<ArrayBuffer>) => {
  for (const message of layoutMessages(event.data)) self.postMessage(message, { transfer: transferablesOf(message) });
};
