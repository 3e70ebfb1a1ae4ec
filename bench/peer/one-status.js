// One `status` through the npm package rcon (a Node.js client of the same protocols), from start
// to exit, for the command-line client's benchmark: it prints the first response with text and
// exits.
// Arguments: the folder rcon was installed into, the server's port on 127.0.0.1, tcp or udp, and
// the password.
'use strict';
const path = require('path');

const [folder, port, protocol, password] = process.argv.slice(2);
const Rcon = require(path.join(folder, 'node_modules', 'rcon'));
const tcp = protocol === 'tcp';
const client = new Rcon('127.0.0.1', Number(port), password, { tcp, challenge: !tcp });
client.on('auth', () => client.send('status'));
// Over TCP the empty packet a Source server sends before the login's answer is a response too.
client.on('response', (text) => {
  if (text.length === 0)
    return;
  process.stdout.write(text);
  process.exit(0);
});
client.on('error', (error) => {
  console.error(String(error));
  process.exit(1);
});
setTimeout(() => {
  console.error('no response in 10 seconds');
  process.exit(1);
}, 10000);
client.connect();
