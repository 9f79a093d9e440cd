// The JSON-RPC loop of the network benchmark done with Node's fetch (one kept-alive connection):
//   node bench/rpc-fetch.mjs URL COUNT   → prints the elapsed milliseconds of the loop
const [url, countText] = process.argv.slice(2);
const count = Number(countText);
const call = async (id) => {
  const response = await fetch(url, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ jsonrpc: '2.0', id, method: 'eth_blockNumber', params: [] }),
  });
  const answer = await response.json();
  if (answer.result === undefined) throw new Error('no result');
};
await call(0); // warm the connection up, as the other side's first call does
const start = performance.now();
for (let i = 1; i <= count; i++) await call(i);
console.log((performance.now() - start).toFixed(3));
