// The web view's own file chooser for several files of any type, opened through `open()`.
import { forwardRef, useImperativeHandle, useRef } from "react";

export interface FileChooserHandle {
  open(): void;
}

export const FileChooser = forwardRef<FileChooserHandle, { onChosen: (files: File[]) => void; label: string }>(
  function FileChooser({ onChosen, label }, ref) {
    const input = useRef<HTMLInputElement>(null);
    useImperativeHandle(ref, () => ({ open: () => input.current?.click() }), []);
    return (
      <input
        ref={input}
        type="file"
        multiple
        hidden
        aria-label={label}
        onChange={(e) => {
          const files = Array.from(e.target.files ?? []);
          // Emptied so that choosing the same file again is a change too.
          e.target.value = "";
          onChosen(files);
        }}
      />
    );
  },
);
