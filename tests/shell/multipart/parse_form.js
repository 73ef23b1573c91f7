// Prints what busboy reads from a captured multipart body: the parts in order, each field's value
// and the file's name, type, size and SHA-256, as JSON.
// Usage: node parse_form.js <body file> <content-type header value>
'use strict';
const busboy = require('busboy');
const crypto = require('crypto');
const fs = require('fs');

const [bodyFile, contentType] = process.argv.slice(2);
const parts = [];
// Browsers send form-data names as raw UTF-8; busboy's default reads them as Latin-1.
const parser = busboy({ headers: { 'content-type': contentType }, defParamCharset: 'utf8' });
parser.on('field', (name, value) => parts.push({ name, value }));
parser.on('file', (name, stream, info) => {
  const hash = crypto.createHash('sha256');
  const part = { name, fileName: info.filename, type: info.mimeType, size: 0 };
  parts.push(part);
  stream.on('data', (chunk) => {
    hash.update(chunk);
    part.size += chunk.length;
  });
  stream.on('end', () => { part.sha256 = hash.digest('hex'); });
});
parser.on('error', (error) => {
  console.error(`busboy: ${error.message}`);
  process.exit(1);
});
parser.on('close', () => process.stdout.write(JSON.stringify(parts, null, 2) + '\n'));
fs.createReadStream(bodyFile).pipe(parser);
