// The one formatter of the TypeScript: the style the code was written in.
export default { printWidth: 120 };
