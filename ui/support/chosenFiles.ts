// The files chosen for a ticket or a reply. The same file may be chosen twice, so each entry has
// its own key.
import { useCallback, useState } from "react";

export interface ChosenFile {
  key: number;
  file: File;
}

let nextKey = 1;

export function useChosenFiles() {
  const [chosen, setChosen] = useState<ChosenFile[]>([]);
  const add = useCallback((files: FileList | readonly File[] | null) => {
    if (!files || files.length === 0) return;
    const added = Array.from(files, (file) => ({ key: nextKey++, file }));
    setChosen((old) => [...old, ...added]);
  }, []);
  const remove = useCallback((key: number) => setChosen((old) => old.filter((c) => c.key !== key)), []);
  const clear = useCallback(() => setChosen([]), []);
  return { chosen, files: chosen.map((c) => c.file), add, remove, clear };
}
