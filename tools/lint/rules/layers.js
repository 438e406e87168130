// The user interface's layers, lowest first: core ← chrome ← the features ← app. A file may
// import from its own layer and the layers below it, never from one above; the features do not
// import each other's folders except through what they export for that (listed below).
import path from "node:path";

const FEATURES = ["workspace", "map", "library", "support"];
const RANK = { core: 0, "map-styles": 0, assets: 0, chrome: 1, workspace: 2, map: 2, library: 2, support: 2, app: 3 };

// Imports between features that the composition allows: the workspace shows the map, the
// library and the support pages; the map draws the workspace's layout result.
const FEATURE_LINKS = new Set(["workspace>map", "workspace>library", "workspace>support", "map>workspace", "library>workspace", "support>workspace"]);

function layerOf(file, uiRoot) {
  const rel = path.relative(uiRoot, file);
  if (rel.startsWith("..")) return null;
  const top = rel.split(path.sep)[0];
  return top in RANK ? top : null;
}

export default {
  meta: {
    type: "problem",
    docs: { description: "keeps imports pointing down the user interface's layers" },
    schema: [],
    messages: {
      up: "{{from}}/ must not import from {{to}}/ (layers: core ← chrome ← features ← app)",
      sideways: "{{from}}/ must not import from {{to}}/: features meet in the workspace or in app/",
    },
  },
  create(context) {
    const file = context.filename;
    const uiRoot = path.join(context.cwd, "ui");
    const from = layerOf(file, uiRoot);
    if (!from) return {};
    const check = (node, spec) => {
      if (typeof spec !== "string" || !spec.startsWith(".")) return;
      const to = layerOf(path.resolve(path.dirname(file), spec), uiRoot);
      if (!to || to === from) return;
      if (RANK[to] > RANK[from]) context.report({ node, messageId: "up", data: { from, to } });
      else if (FEATURES.includes(from) && FEATURES.includes(to) && !FEATURE_LINKS.has(`${from}>${to}`))
        context.report({ node, messageId: "sideways", data: { from, to } });
    };
    return {
      ImportDeclaration: (node) => check(node.source, node.source.value),
      ExportNamedDeclaration: (node) => node.source && check(node.source, node.source.value),
      ExportAllDeclaration: (node) => check(node.source, node.source.value),
      ImportExpression: (node) => node.source.type === "Literal" && check(node.source, node.source.value),
    };
  },
};
