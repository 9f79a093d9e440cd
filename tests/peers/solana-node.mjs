#!/usr/bin/env node
// A local Solana node for the tests and the local run: litesvm (a real Solana runtime with the
// system, SPL Token, Token-2022 and associated-token programs built in) behind a JSON-RPC front
// that answers in the shapes a validator gives, errors included.
//
//   node solana-node.mjs [--port N]
// Binds 127.0.0.1 (a free port unless given) and prints one line on standard output:
//   {"ready":true,"url":"http://127.0.0.1:PORT","pid":PID}
//
// The chain makes one block per landed transaction (slot = block height); a blockhash stays
// valid for 150 blocks, as on the real networks. Transactions go through the checks of a
// validator's sendTransaction (decoding, signatures, blockhash age, a preflight simulation) before
// they land. Control methods, reserved under the "svm_" prefix:
//   svm_airdrop [address, lamports]              adds lamports; gives the new balance
//   svm_createMint [{"decimals", "address"?, "mintAuthority"?, "freezeAuthority"?}]
//                                                an SPL Token mint; gives its address
//   svm_mintTo [mint, owner, amount]             adds base units to the owner's associated token
//                                                account (created when missing); gives its address
//   svm_advanceSlots [n]                         n more blocks; gives the block height
//   svm_dropSends [true|false]                   sends pass their checks and get a signature but
//                                                never land (a leader that drops them)
//   svm_snapshot []  /  svm_revert [id]          the whole chain saved and restored (a revert
//                                                uses up that snapshot and every later one)
import http from 'node:http';
import crypto from 'node:crypto';
import { LiteSVM } from 'litesvm';
import { getProgramDerivedAddress } from '@solana/kit';
import {
  ASSOCIATED_TOKEN_PROGRAM, MINT_SIZE, RpcError, SYSTEM_PROGRAM, TOKEN_ACCOUNT_SIZE, TOKEN_PROGRAM, addressBytes, base58,
  decodeMessage, decodeTransaction, errorJson, errorText, firstSignature, fromBase64, isTokenProgram, isWritable,
  parsedAccountData, parsedInstruction, readMint, readTokenAccount, signaturesVerify, signers, toBase64, tokenAmount,
  writeMint, writeTokenAccount,
} from './solana-chain.mjs';

const API_VERSION = '2.2.0';
const LAMPORTS_PER_SIGNATURE = 5000n;
const MAX_PROCESSING_AGE = 150n; // blocks a blockhash stays valid
const FINALIZED_DEPTH = 32n; // blocks until a landed transaction counts as finalized
const MAX_BODY = 50 * 1024; // a validator's request size limit
const MAX_SIGNATURES = 256;
// A fresh ledger's genesis hash, as a new test validator's: no two runs share one.
const GENESIS_HASH = base58.encode(crypto.randomBytes(32));

// --- The chain ---------------------------------------------------------------------------------

function freshRuntime(bytes) {
  const svm = bytes ? LiteSVM.fromBytes(bytes) : new LiteSVM();
  // The front checks the age of a blockhash over the last 150 blocks, as a validator does;
  // the runtime alone only knows its latest one.
  return svm.withBlockhashCheck(false);
}

let svm = freshRuntime();
let height = 1n;
let blockhashes = new Map(); // blockhash → last valid block height
let landed = new Map(); // signature → record of a landed transaction
let dropSends = false;
const snapshots = new Map();
let nextSnapshot = 1;

function newBlocks(count) {
  height += count;
  svm.warpToSlot(height);
  svm.expireBlockhash();
  blockhashes.set(svm.latestBlockhash(), height + MAX_PROCESSING_AGE);
  for (const [hash, lastValid] of blockhashes) if (lastValid < height) blockhashes.delete(hash);
}
svm.warpToSlot(height);
blockhashes.set(svm.latestBlockhash(), height + MAX_PROCESSING_AGE);

const blockhashValid = (hash) => (blockhashes.get(hash) ?? -1n) >= height;
const context = () => ({ apiVersion: API_VERSION, slot: height });
const withContext = (value) => ({ context: context(), value });
const feeOf = (message) => LAMPORTS_PER_SIGNATURE * BigInt(message.header.numSignerAccounts);

function account(address) {
  const found = svm.getAccount(address);
  return found.exists ? found : null;
}

function mintDecimals(mint) {
  const found = account(mint);
  const parsed = found && isTokenProgram(found.programAddress) && found.data.length === MINT_SIZE ? readMint(found.data) : null;
  return parsed ? parsed.decimals : null;
}

function tokenBalances(keys) {
  const out = [];
  keys.forEach((key, accountIndex) => {
    const found = account(key);
    const token = found && isTokenProgram(found.programAddress) && found.data.length >= TOKEN_ACCOUNT_SIZE ? readTokenAccount(found.data) : null;
    const decimals = token && mintDecimals(token.mint);
    if (decimals === null || decimals === undefined) return;
    out.push({ accountIndex, mint: token.mint, owner: token.owner, programId: found.programAddress,
      uiTokenAmount: tokenAmount(token.amount, decimals) });
  });
  return out;
}

function simulationError(err, meta) {
  return new RpcError(-32002, `Transaction simulation failed: ${errorText(err)}`, {
    accounts: null, err, innerInstructions: null, logs: meta ? meta.logs() : [], replacementBlockhash: null, returnData: null,
    unitsConsumed: meta ? meta.computeUnitsConsumed() : 0n,
  });
}

// Runs the transaction for good and records it; the block it landed in follows.
function land(decoded) {
  const { tx, message } = decoded;
  const keys = message.staticAccounts;
  const balance = (key) => svm.getBalance(key) ?? 0n;
  const preBalances = keys.map(balance);
  const preTokenBalances = tokenBalances(keys);
  const result = svm.sendTransaction(tx);
  const failed = result.constructor.name === 'FailedTransactionMetadata';
  const meta = failed ? result.meta() : result;
  const record = {
    decoded, preBalances, preTokenBalances, postBalances: keys.map(balance), postTokenBalances: tokenBalances(keys),
    err: failed ? errorJson(result.err()) : null, logs: meta.logs(), unitsConsumed: meta.computeUnitsConsumed(),
    innerInstructions: meta.innerInstructions(), fee: feeOf(message), blockTime: Math.floor(Date.now() / 1000),
  };
  newBlocks(1n);
  record.slot = height;
  landed.set(firstSignature(decoded), record);
  return record;
}

function submit(wire, config) {
  const decoded = decodeTransaction(wire);
  if (!signaturesVerify(decoded)) throw new RpcError(-32003, 'Transaction signature verification failure');
  const signature = firstSignature(decoded);
  const hashValid = blockhashValid(decoded.message.lifetimeToken);
  if (config.skipPreflight) {
    // Unchecked, it lands whenever the runtime can charge its fee, and it may land failed.
    if (hashValid && !landed.has(signature) && !dropSends) {
      const payer = decoded.message.staticAccounts[0];
      const before = svm.getBalance(payer);
      const record = land(decoded);
      if (record.err !== null && svm.getBalance(payer) === before) landed.delete(signature);
    }
    return signature;
  }
  if (landed.has(signature)) throw simulationError('AlreadyProcessed');
  if (!hashValid) throw simulationError('BlockhashNotFound');
  const simulated = svm.simulateTransaction(decoded.tx);
  if (simulated.constructor.name === 'FailedTransactionMetadata') throw simulationError(errorJson(simulated.err()), simulated.meta());
  if (!dropSends) land(decoded);
  return signature;
}

// --- Answers -------------------------------------------------------------------------------------

function configOf(value, allowed = []) {
  if (value === undefined || value === null) return {};
  if (typeof value !== 'object' || Array.isArray(value)) throw new RpcError(-32602, 'Invalid params: invalid type: expected a map.');
  const commitment = value.commitment ?? value.preflightCommitment;
  if (commitment !== undefined && !['processed', 'confirmed', 'finalized'].includes(commitment))
    throw new RpcError(-32602, `Invalid params: unknown variant \`${commitment}\`, expected one of \`processed\`, \`confirmed\`, \`finalized\`.`);
  if (value.encoding !== undefined && !allowed.includes(value.encoding))
    throw new RpcError(-32602, `Invalid params: unknown variant \`${value.encoding}\`, expected one of ${allowed.map((e) => `\`${e}\``).join(', ')}.`);
  return value;
}

function accountJson(found, config) {
  const encoding = config.encoding ?? 'binary';
  const parsed = encoding === 'jsonParsed' && parsedAccountData(found, (mint) => {
    const decimals = mintDecimals(mint);
    return decimals === null ? null : { decimals };
  });
  let data = parsed;
  if (!parsed) {
    // A slice applies to the binary forms; an account without a parser gives base64.
    const { offset = 0, length = found.data.length } = encoding === 'jsonParsed' ? {} : (config.dataSlice ?? {});
    const bytes = found.data.subarray(offset, offset + length);
    data = encoding === 'binary' ? base58.encode(bytes) : encoding === 'base58' ? [base58.encode(bytes), 'base58']
      : [toBase64(bytes), 'base64'];
  }
  return { data, executable: found.executable, lamports: found.lamports, owner: found.programAddress,
    rentEpoch: 18446744073709551615n, space: BigInt(found.data.length) };
}

function statusJson(record) {
  const depth = height - record.slot;
  const finalized = depth >= FINALIZED_DEPTH;
  return { confirmationStatus: finalized ? 'finalized' : 'confirmed', confirmations: finalized ? null : depth, err: record.err,
    slot: record.slot, status: record.err === null ? { Ok: null } : { Err: record.err } };
}

function transactionJson(record, encoding) {
  const { tx, message, wire } = record.decoded;
  const keys = message.staticAccounts;
  const names = (indices) => Array.from(indices ?? [], (i) => keys[i]);
  const parsed = encoding === 'jsonParsed';
  const instruction = (programIndex, accounts, data, stackHeight) => parsed
    ? parsedInstruction(keys[programIndex], names(accounts), data, stackHeight)
    : { accounts: Array.from(accounts ?? []), data: base58.encode(data), programIdIndex: programIndex, stackHeight };
  const inner = record.innerInstructions.map((list, index) => ({ index, instructions: list.map((item) => {
    const compiled = item.instruction();
    return instruction(compiled.programIdIndex(), compiled.accounts(), compiled.data(), item.stackHeight());
  }) })).filter((entry) => entry.instructions.length > 0);
  const meta = {
    computeUnitsConsumed: record.unitsConsumed, err: record.err, fee: record.fee, innerInstructions: inner,
    logMessages: record.logs, postBalances: record.postBalances, postTokenBalances: record.postTokenBalances,
    preBalances: record.preBalances, preTokenBalances: record.preTokenBalances, rewards: [],
    status: record.err === null ? { Ok: null } : { Err: record.err },
  };
  if (message.version !== 'legacy') meta.loadedAddresses = { readonly: [], writable: [] };
  const signatures = signers(message).map((key) => base58.encode(tx.signatures[key]));
  const instructions = message.instructions.map((ix) => instruction(ix.programAddressIndex, ix.accountIndices, ix.data ?? new Uint8Array(), null));
  let transaction;
  if (encoding === 'base64') transaction = [toBase64(wire), 'base64'];
  else if (encoding === 'base58') transaction = [base58.encode(wire), 'base58'];
  else if (parsed) {
    const accountKeys = keys.map((pubkey, i) => ({ pubkey, signer: i < message.header.numSignerAccounts, source: 'transaction',
      writable: isWritable(message, i) }));
    transaction = { message: { accountKeys, instructions, recentBlockhash: message.lifetimeToken }, signatures };
  } else {
    const { numSignerAccounts, numReadonlySignerAccounts, numReadonlyNonSignerAccounts } = message.header;
    transaction = { message: { accountKeys: keys, header: { numReadonlySignedAccounts: numReadonlySignerAccounts,
      numReadonlyUnsignedAccounts: numReadonlyNonSignerAccounts, numRequiredSignatures: numSignerAccounts },
      instructions, recentBlockhash: message.lifetimeToken }, signatures };
  }
  return { blockTime: record.blockTime, meta, slot: record.slot, transaction, version: message.version };
}

const lamportsParam = (value) => {
  try {
    const lamports = BigInt(value);
    if (lamports >= 0n && lamports < 2n ** 64n) return lamports;
  } catch { /* below */ }
  throw new RpcError(-32602, 'Invalid params: expected an unsigned 64-bit amount.');
};

async function associatedTokenAddress(owner, mint) {
  const [address] = await getProgramDerivedAddress({ programAddress: ASSOCIATED_TOKEN_PROGRAM,
    seeds: [addressBytes(owner), addressBytes(TOKEN_PROGRAM), addressBytes(mint)] });
  return address;
}

const methods = {
  getHealth: () => 'ok',
  getGenesisHash: () => GENESIS_HASH,
  getSlot: ([config] = []) => (configOf(config), height),
  getBlockHeight: ([config] = []) => (configOf(config), height),
  getLatestBlockhash: ([config] = []) => (configOf(config),
    withContext({ blockhash: svm.latestBlockhash(), lastValidBlockHeight: height + MAX_PROCESSING_AGE })),
  getMinimumBalanceForRentExemption: ([size, config] = []) => {
    configOf(config);
    if (!Number.isInteger(size) || size < 0) throw new RpcError(-32602, 'Invalid params: invalid type: expected usize.');
    return svm.minimumBalanceForRentExemption(BigInt(size));
  },
  getBalance: ([address, config] = []) => {
    addressBytes(address);
    configOf(config);
    return withContext(svm.getBalance(address) ?? 0n);
  },
  getAccountInfo: ([address, config] = []) => {
    addressBytes(address);
    const options = configOf(config, ['binary', 'base58', 'base64', 'jsonParsed']);
    const found = account(address);
    return withContext(found ? accountJson(found, options) : null);
  },
  getTokenAccountBalance: ([address, config] = []) => {
    addressBytes(address);
    configOf(config);
    const found = account(address);
    if (!found) throw new RpcError(-32602, 'Invalid param: could not find account');
    const token = isTokenProgram(found.programAddress) ? readTokenAccount(found.data) : null;
    const decimals = token && mintDecimals(token.mint);
    if (decimals === null || decimals === undefined) throw new RpcError(-32602, 'Invalid param: not a Token account');
    return withContext(tokenAmount(token.amount, decimals));
  },
  getFeeForMessage: ([encoded, config] = []) => {
    configOf(config);
    const bytes = fromBase64(encoded);
    if (!bytes) throw new RpcError(-32602, 'Invalid params: invalid base64 encoding.');
    const message = decodeMessage(bytes);
    // Priority fees are not charged by this chain: the fee is the signatures' alone.
    return withContext(blockhashValid(message.lifetimeToken) ? feeOf(message) : null);
  },
  sendTransaction: ([encoded, config] = []) => {
    const options = configOf(config, ['base58', 'base64']);
    let wire;
    if ((options.encoding ?? 'base58') === 'base64') wire = fromBase64(encoded);
    else try { wire = base58.decode(encoded); } catch { wire = null; }
    if (!wire) throw new RpcError(-32602, `invalid transaction: invalid ${options.encoding ?? 'base58'} encoding`);
    return submit(wire, options);
  },
  getSignatureStatuses: ([list, config] = []) => {
    configOf(config);
    if (!Array.isArray(list)) throw new RpcError(-32602, 'Invalid params: invalid type: expected a sequence.');
    if (list.length > MAX_SIGNATURES) throw new RpcError(-32602, `Invalid params: too many inputs provided; max ${MAX_SIGNATURES}`);
    return withContext(list.map((signature) => {
      if (typeof signature !== 'string' || base58.decode(signature).length !== 64) throw new RpcError(-32602, 'Invalid param: Invalid');
      const record = landed.get(signature);
      return record ? statusJson(record) : null;
    }));
  },
  getTransaction: ([signature, config] = []) => {
    const options = configOf(config, ['json', 'jsonParsed', 'base58', 'base64']);
    if (options.commitment === 'processed') throw new RpcError(-32602, 'Method does not support commitment below `confirmed`');
    if (typeof signature !== 'string') throw new RpcError(-32602, 'Invalid param: Invalid');
    const record = landed.get(signature);
    if (!record) return null;
    const version = record.decoded.message.version;
    if (version !== 'legacy' && (options.maxSupportedTransactionVersion ?? -1) < version)
      throw new RpcError(-32015, `Transaction version (${version}) is not supported by the requesting client. Please try the request again with the following configuration parameter: "maxSupportedTransactionVersion": ${version}`);
    return transactionJson(record, options.encoding ?? 'json');
  },

  svm_airdrop: ([address, amount] = []) => {
    addressBytes(address);
    const lamports = lamportsParam(amount);
    const found = account(address);
    svm.setAccount(found ? { ...found, lamports: found.lamports + lamports }
      : { address, lamports, data: new Uint8Array(), programAddress: SYSTEM_PROGRAM, executable: false });
    return svm.getBalance(address);
  },
  svm_createMint: ([options] = []) => {
    const { decimals, address, mintAuthority = null, freezeAuthority = null } = options ?? {};
    if (!Number.isInteger(decimals) || decimals < 0 || decimals > 255) throw new RpcError(-32602, 'Invalid params: decimals 0 to 255 expected.');
    for (const key of [mintAuthority, freezeAuthority]) if (key !== null) addressBytes(key);
    const mint = address ?? base58.encode(crypto.randomBytes(32));
    addressBytes(mint);
    if (account(mint)) throw new RpcError(-32602, `Invalid params: the account ${mint} exists.`);
    svm.setAccount({ address: mint, lamports: svm.minimumBalanceForRentExemption(BigInt(MINT_SIZE)), programAddress: TOKEN_PROGRAM,
      executable: false, data: writeMint({ decimals, mintAuthority, freezeAuthority }) });
    return mint;
  },
  svm_mintTo: async ([mint, owner, amount] = []) => {
    addressBytes(owner);
    const units = lamportsParam(amount);
    const mintAccount = account(mint ?? '');
    const state = mintAccount && mintAccount.programAddress === TOKEN_PROGRAM ? readMint(mintAccount.data) : null;
    if (!state) throw new RpcError(-32602, 'Invalid params: not a mint of the SPL Token program.');
    const address = await associatedTokenAddress(owner, mint);
    const held = account(address);
    const before = held ? readTokenAccount(held.data).amount : 0n;
    if (state.supply + units >= 2n ** 64n || before + units >= 2n ** 64n) throw new RpcError(-32602, 'Invalid params: the supply would overflow.');
    svm.setAccount({ address, lamports: held?.lamports ?? svm.minimumBalanceForRentExemption(BigInt(TOKEN_ACCOUNT_SIZE)),
      programAddress: TOKEN_PROGRAM, executable: false, data: writeTokenAccount({ mint, owner, amount: before + units }) });
    svm.setAccount({ ...mintAccount, data: writeMint({ ...state, supply: state.supply + units }) });
    return address;
  },
  svm_advanceSlots: ([count] = []) => {
    if (!Number.isInteger(count) || count < 1 || count > 1_000_000) throw new RpcError(-32602, 'Invalid params: 1 to 1000000 slots expected.');
    newBlocks(BigInt(count));
    return height;
  },
  svm_dropSends: ([drop] = []) => {
    if (typeof drop !== 'boolean') throw new RpcError(-32602, 'Invalid params: true or false expected.');
    dropSends = drop;
    return dropSends;
  },
  svm_snapshot: () => {
    const id = nextSnapshot++;
    snapshots.set(id, { bytes: svm.toBytes(), height, blockhashes: new Map(blockhashes), landed: new Map(landed), dropSends });
    return `0x${id.toString(16)}`;
  },
  svm_revert: ([id] = []) => {
    const number = typeof id === 'string' && /^0x[0-9a-f]+$/.test(id) ? parseInt(id, 16) : NaN;
    const saved = snapshots.get(number);
    if (!saved) return false;
    for (const key of [...snapshots.keys()]) if (key >= number) snapshots.delete(key);
    svm = freshRuntime(saved.bytes);
    ({ height, dropSends } = saved);
    blockhashes = new Map(saved.blockhashes);
    landed = new Map(saved.landed);
    return true;
  },
};

// --- JSON-RPC over HTTP --------------------------------------------------------------------------

// JSON with 64-bit integers written exactly.
const toJson = (value) => JSON.stringify(value, (_, v) => (typeof v === 'bigint' ? `\u0000${v}\u0000` : v))
  .replace(/"\\u0000(\d+)\\u0000"/g, '$1');

async function answer(request) {
  const id = request && typeof request === 'object' && !Array.isArray(request) && 'id' in request ? request.id : null;
  const failure = (code, message, data) => ({ jsonrpc: '2.0', error: data === undefined ? { code, message } : { code, message, data }, id });
  if (!request || typeof request !== 'object' || Array.isArray(request) || request.jsonrpc !== '2.0' || typeof request.method !== 'string')
    return failure(-32600, 'Invalid request');
  const method = Object.hasOwn(methods, request.method) ? methods[request.method] : null;
  if (!method) return failure(-32601, 'Method not found');
  if (request.params !== undefined && !Array.isArray(request.params)) return failure(-32602, 'Invalid params: expected an array.');
  try {
    return { jsonrpc: '2.0', result: await method(request.params ?? []), id };
  } catch (error) {
    if (error instanceof RpcError) return failure(error.code, error.message, error.data);
    return failure(-32603, `Internal error: ${error.message}`);
  }
}

async function handle(body) {
  let parsed;
  try {
    parsed = JSON.parse(body);
  } catch {
    return { jsonrpc: '2.0', error: { code: -32700, message: 'Parse error' }, id: null };
  }
  if (!Array.isArray(parsed)) return answer(parsed);
  if (parsed.length === 0) return { jsonrpc: '2.0', error: { code: -32600, message: 'Invalid request' }, id: null };
  const out = [];
  for (const request of parsed) out.push(await answer(request));
  return out;
}

const server = http.createServer((request, response) => {
  const reply = (status, type, text) => {
    response.writeHead(status, { 'Content-Type': type, 'Content-Length': Buffer.byteLength(text) });
    response.end(text);
  };
  if (request.method === 'GET' && request.url === '/health') return reply(200, 'text/plain', 'ok');
  if (request.method !== 'POST') return reply(405, 'text/plain', 'Used HTTP Method is not allowed. POST or OPTIONS is required');
  if (!(request.headers['content-type'] ?? '').startsWith('application/json'))
    return reply(415, 'text/plain', 'Supplied content type is not allowed. Content-Type: application/json is required');
  const chunks = [];
  let size = 0;
  request.on('data', (chunk) => {
    size += chunk.length;
    if (size > MAX_BODY) {
      reply(413, 'text/plain', 'Payload Too Large');
      request.destroy();
    } else chunks.push(chunk);
  });
  request.on('end', async () => {
    if (size > MAX_BODY) return;
    reply(200, 'application/json', toJson(await handle(Buffer.concat(chunks).toString('utf8'))));
  });
});

const portArgument = process.argv.indexOf('--port');
const port = portArgument > 0 ? Number(process.argv[portArgument + 1]) : 0;
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) process.on(signal, () => process.exit(0));
server.listen(port, '127.0.0.1', () => {
  process.stdout.write(`${JSON.stringify({ ready: true, url: `http://127.0.0.1:${server.address().port}`, pid: process.pid })}\n`);
});
