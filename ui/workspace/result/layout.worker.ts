// The layout worker: parses, checks and derives one downloaded layout result and answers with the
// derived layout in slices, or with the failure's kind, status and message.
import { layoutMessages } from "./layoutFromBody";

self.onmessage = (event: MessageEvent<ArrayBuffer>) => {
  for (const message of layoutMessages(event.data)) self.postMessage(message);
};
