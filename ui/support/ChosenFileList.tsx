// The chosen files by name, each with its remove button.
import type { ChosenFile } from "./chosenFiles";

export function ChosenFileList({
  chosen,
  onRemove,
  disabled = false,
}: {
  chosen: readonly ChosenFile[];
  onRemove: (key: number) => void;
  disabled?: boolean;
}) {
  if (chosen.length === 0) return null;
  return (
    <ul className="sup-files">
      {chosen.map(({ key, file }) => (
        <li key={key} className="sup-files__item">
          <span className="sup-files__name">{file.name}</span>
          <button
            type="button"
            className="sup-files__remove"
            aria-label={`Remove ${file.name}`}
            disabled={disabled}
            onClick={() => onRemove(key)}
          >
            <span aria-hidden>×</span>
          </button>
        </li>
      ))}
    </ul>
  );
}
