%PDF-1.4
This is the datasheet of a module, not its parameter file.
1 0 obj << /Type /Catalog >> endobj
