// One session of the npm package rcon 1.1.0 (a Node.js client of the same protocol, in its TCP
// mode) with the practice server: it logs in, runs the commands given one after another, and
// disconnects. It writes what the client reported into the output folder:
//   events      the events outside any command's output, one a line: `response <JSON text>`
//               (before the login's answer), `auth`, `error <message>`, `server <JSON text>`, `end`
//   <n>.packets the 'response' events of the n-th command (from 1), one JSON text a line
//   <n>.text    those texts joined, as a user of the client would assemble the output
// Arguments: the folder rcon was installed into, the server's port on 127.0.0.1, the password,
// the output folder, then the commands.
'use strict';
const fs = require('fs');
const path = require('path');

const [folder, port, password, out, ...commands] = process.argv.slice(2);
const Rcon = require(path.join(folder, 'node_modules', 'rcon'));
const client = new Rcon('127.0.0.1', Number(port), password, { tcp: true, challenge: false });

// The client gives every command the same id and reports each packet as a 'response' of its own,
// so nothing it reports says where one command's output ends. After each command goes an empty
// one under another id: the server answers in order on the one stream, and the client reports a
// packet of a foreign id as 'server', so that event closes the output before it.
const markerId = 0x4d41524b;
const events = [];
const outputs = [];
let current = null;
let next = 0;

function runNext() {
  if (next === commands.length) {
    client.disconnect();
    return;
  }
  current = [];
  client.send(commands[next++]);
  client.send('', 2, markerId);
}

function save() {
  fs.writeFileSync(path.join(out, 'events'), events.map((line) => line + '\n').join(''));
  outputs.forEach((packets, i) => {
    fs.writeFileSync(path.join(out, `${i + 1}.packets`), packets.map((text) => JSON.stringify(text) + '\n').join(''));
    fs.writeFileSync(path.join(out, `${i + 1}.text`), packets.join(''));
  });
}

client.on('response', (text) => {
  if (current)
    current.push(text);
  else
    events.push('response ' + JSON.stringify(text));
});
client.on('server', (text) => {
  if (current && text === '') {
    outputs.push(current);
    current = null;
    runNext();
  } else {
    events.push('server ' + JSON.stringify(text));
  }
});
client.on('auth', () => {
  events.push('auth');
  runNext();
});
client.on('error', (error) => { events.push('error ' + error.message); });
client.on('end', () => {
  events.push('end');
  save();
  process.exit(0);
});

// A server that stops answering would leave the session open for good: what came so far is
// written and the run fails, so the test says where it stopped instead of running into its timeout.
setTimeout(() => {
  events.push('no end of the session after 30 seconds');
  if (current)
    outputs.push(current);
  save();
  process.exit(1);
}, 30000);
client.connect();
