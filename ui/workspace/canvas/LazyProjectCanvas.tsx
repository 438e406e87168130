// The project canvas and its map code load when the first project opens, not with the home screen.
import { lazy, Suspense } from "react";

const ProjectCanvas = lazy(() => import("./ProjectCanvas").then((m) => ({ default: m.ProjectCanvas })));

export function LazyProjectCanvas() {
  return (
    <Suspense fallback={null}>
      <ProjectCanvas />
    </Suspense>
  );
}
