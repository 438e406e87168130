// The attachments drop zone: files dropped on it are added; clicking it opens the file chooser.
// It is highlighted while files are dragged over it.
import { useRef, useState, type DragEvent } from "react";
import { FileChooser, type FileChooserHandle } from "./FileChooser";

function carriesFiles(e: DragEvent): boolean {
  return Array.from(e.dataTransfer?.types ?? []).includes("Files");
}

export function DropZone({ onFiles, disabled = false }: { onFiles: (files: File[]) => void; disabled?: boolean }) {
  const chooser = useRef<FileChooserHandle>(null);
  const [over, setOver] = useState(false);
  // dragenter and dragleave fire for every child crossed; the zone is left when the count is back to 0.
  const depth = useRef(0);
  const leave = () => {
    depth.current = 0;
    setOver(false);
  };
  return (
    <>
      <div
        className="sup-drop"
        data-over={over}
        role="button"
        tabIndex={disabled ? -1 : 0}
        aria-disabled={disabled}
        aria-label="Add attachments"
        onClick={() => !disabled && chooser.current?.open()}
        onKeyDown={(e) => {
          if (!disabled && (e.key === "Enter" || e.key === " ")) {
            e.preventDefault();
            chooser.current?.open();
          }
        }}
        onDragEnter={(e) => {
          if (!carriesFiles(e)) return;
          e.preventDefault();
          depth.current += 1;
          setOver(true);
        }}
        onDragOver={(e) => {
          if (!carriesFiles(e)) return;
          e.preventDefault();
          e.dataTransfer.dropEffect = disabled ? "none" : "copy";
        }}
        onDragLeave={() => {
          depth.current = Math.max(0, depth.current - 1);
          if (depth.current === 0) setOver(false);
        }}
        onDrop={(e) => {
          e.preventDefault();
          leave();
          if (!disabled) onFiles(Array.from(e.dataTransfer.files));
        }}
      >
        <span className="sup-drop__main">
          Drop files here, or <u>browse</u>
        </span>
        <span className="sup-drop__sub">Screenshots, KMZ, PAN/OND, logs — anything that helps</span>
      </div>
      {/* Outside the zone, so the chooser's own click does not reach the zone's handler. */}
      <FileChooser ref={chooser} label="Choose attachments" onChosen={onFiles} />
    </>
  );
}
