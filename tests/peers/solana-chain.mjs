// What the local Solana node knows of the chain beyond the runtime itself: the wire forms of
// transactions and messages, token account layouts, transaction errors as validators write them,
// and the "jsonParsed" forms of accounts and instructions. Used by solana-node.mjs.
import crypto from 'node:crypto';
import { getBase58Decoder, getBase58Encoder, getCompiledTransactionMessageDecoder } from '@solana/kit';
import { getTransactionDecoder } from '@solana/transactions';

export const SYSTEM_PROGRAM = '11111111111111111111111111111111';
export const TOKEN_PROGRAM = 'TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA';
export const TOKEN_2022_PROGRAM = 'TokenzQdBNbLqP5VEhdkAS6EPFLC1PHnBqCXEpPxuEb';
export const ASSOCIATED_TOKEN_PROGRAM = 'ATokenGPvbdGVxr1b2hvZbsiqW5xWH25efTNsLJA8knL';
export const MINT_SIZE = 82;
export const TOKEN_ACCOUNT_SIZE = 165;

export class RpcError extends Error {
  constructor(code, message, data) {
    super(message);
    this.code = code;
    this.data = data;
  }
}

const base58 = { encode: (bytes) => getBase58Decoder().decode(bytes), decode: (text) => getBase58Encoder().encode(text) };
export { base58 };

// A 32-byte address from its Base58 text, with the errors a validator gives for bad params.
export function addressBytes(text) {
  if (typeof text !== 'string') throw new RpcError(-32602, 'Invalid params: invalid type: expected a string.');
  let bytes;
  try {
    bytes = base58.decode(text);
  } catch {
    throw new RpcError(-32602, 'Invalid param: Invalid');
  }
  if (bytes.length !== 32) throw new RpcError(-32602, 'Invalid param: WrongSize');
  return bytes;
}

// Strict standard Base64 (whole groups, "=" padding only at the end).
export function fromBase64(text) {
  if (typeof text !== 'string' || text.length % 4 !== 0 || !/^[A-Za-z0-9+/]*={0,2}$/.test(text)) return null;
  return new Uint8Array(Buffer.from(text, 'base64'));
}
export const toBase64 = (bytes) => Buffer.from(bytes).toString('base64');

// --- Transactions -------------------------------------------------------------------------

// The wire form decoded and sanitized as a validator does before anything runs.
export function decodeTransaction(wire) {
  let tx, end;
  try {
    [tx, end] = getTransactionDecoder().read(wire, 0);
  } catch (error) {
    throw new RpcError(-32602, `failed to deserialize solana_transaction::versioned::VersionedTransaction: ${error.message}`);
  }
  if (end !== wire.length)
    throw new RpcError(-32602, 'failed to deserialize solana_transaction::versioned::VersionedTransaction: trailing bytes');
  const message = decodeMessage(tx.messageBytes);
  if (Object.keys(tx.signatures).length !== message.header.numSignerAccounts)
    throw new RpcError(-32602, 'invalid transaction: Transaction failed to sanitize accounts offsets correctly');
  return { tx, message, wire };
}

export function decodeMessage(bytes) {
  let message;
  try {
    message = getCompiledTransactionMessageDecoder().decode(bytes);
  } catch (error) {
    throw new RpcError(-32602, `invalid transaction: failed to deserialize the message: ${error.message}`);
  }
  const keys = message.staticAccounts;
  const { numSignerAccounts, numReadonlySignerAccounts, numReadonlyNonSignerAccounts } = message.header;
  const sane = numSignerAccounts >= 1 && numSignerAccounts <= keys.length && numReadonlySignerAccounts < numSignerAccounts &&
    numReadonlyNonSignerAccounts <= keys.length - numSignerAccounts && new Set(keys).size === keys.length &&
    message.instructions.every((ix) => ix.programAddressIndex > 0 && ix.programAddressIndex < keys.length &&
      (ix.accountIndices ?? []).every((i) => i < keys.length));
  if (!sane) throw new RpcError(-32602, 'invalid transaction: Transaction failed to sanitize accounts offsets correctly');
  if (message.addressTableLookups?.length)
    throw new RpcError(-32602, 'invalid transaction: address lookup tables are not supported by this node');
  return message;
}

export const signers = (message) => message.staticAccounts.slice(0, message.header.numSignerAccounts);

export function isWritable(message, index) {
  const { numSignerAccounts, numReadonlySignerAccounts, numReadonlyNonSignerAccounts } = message.header;
  const count = message.staticAccounts.length;
  return index < numSignerAccounts ? index < numSignerAccounts - numReadonlySignerAccounts
    : index < count - numReadonlyNonSignerAccounts;
}

const SPKI_ED25519 = Buffer.from('302a300506032b6570032100', 'hex');

// Every signature must be the ed25519 signature of the message by its signer.
export function signaturesVerify({ tx, message }) {
  return signers(message).every((signer) => {
    const signature = tx.signatures[signer];
    if (!signature) return false;
    const key = crypto.createPublicKey({ key: Buffer.concat([SPKI_ED25519, base58.decode(signer)]), format: 'der', type: 'spki' });
    return crypto.verify(null, tx.messageBytes, key, signature);
  });
}

export const firstSignature = ({ tx, message }) => base58.encode(tx.signatures[message.staticAccounts[0]]);

// --- Transaction errors as validators write them ----------------------------------------------

const TRANSACTION_ERRORS = ['AccountInUse', 'AccountLoadedTwice', 'AccountNotFound', 'ProgramAccountNotFound',
  'InsufficientFundsForFee', 'InvalidAccountForFee', 'AlreadyProcessed', 'BlockhashNotFound', 'CallChainTooDeep',
  'MissingSignatureForFee', 'InvalidAccountIndex', 'SignatureFailure', 'InvalidProgramForExecution', 'SanitizeFailure',
  'ClusterMaintenance', 'AccountBorrowOutstanding', 'WouldExceedMaxBlockCostLimit', 'UnsupportedVersion',
  'InvalidWritableAccount', 'WouldExceedMaxAccountCostLimit', 'WouldExceedAccountDataBlockLimit', 'TooManyAccountLocks',
  'AddressLookupTableNotFound', 'InvalidAddressLookupTableOwner', 'InvalidAddressLookupTableData',
  'InvalidAddressLookupTableIndex', 'InvalidRentPayingAccount', 'WouldExceedMaxVoteCostLimit',
  'WouldExceedAccountDataTotalLimit', 'MaxLoadedAccountsDataSizeExceeded', 'ResanitizationNeeded',
  'InvalidLoadedAccountsDataSizeLimit', 'UnbalancedTransaction', 'ProgramCacheHitMaxLimit', 'CommitCancelled'];

const INSTRUCTION_ERRORS = [
  ['GenericError', 'generic instruction error'], ['InvalidArgument', 'invalid program argument'],
  ['InvalidInstructionData', 'invalid instruction data'], ['InvalidAccountData', 'invalid account data for instruction'],
  ['AccountDataTooSmall', 'account data too small for instruction'], ['InsufficientFunds', 'insufficient funds for instruction'],
  ['IncorrectProgramId', 'incorrect program id for instruction'],
  ['MissingRequiredSignature', 'missing required signature for instruction'],
  ['AccountAlreadyInitialized', 'instruction requires an uninitialized account'],
  ['UninitializedAccount', 'instruction requires an initialized account'],
  ['UnbalancedInstruction', 'sum of account balances before and after instruction do not match'],
  ['ModifiedProgramId', 'instruction illegally modified the program id of an account'],
  ['ExternalAccountLamportSpend', 'instruction spent from the balance of an account it does not own'],
  ['ExternalAccountDataModified', 'instruction modified data of an account it does not own'],
  ['ReadonlyLamportChange', 'instruction changed the balance of a read-only account'],
  ['ReadonlyDataModified', 'instruction modified data of a read-only account'],
  ['DuplicateAccountIndex', 'instruction contains duplicate accounts'],
  ['ExecutableModified', 'instruction changed executable bit of an account'],
  ['RentEpochModified', 'instruction modified rent epoch of an account'],
  ['NotEnoughAccountKeys', 'insufficient account keys for instruction'],
  ['AccountDataSizeChanged', "program other than the account's owner changed the size of the account data"],
  ['AccountNotExecutable', 'instruction expected an executable account'],
  ['AccountBorrowFailed', 'instruction tries to borrow reference for an account which is already borrowed'],
  ['AccountBorrowOutstanding', 'instruction left account with an outstanding borrowed reference'],
  ['DuplicateAccountOutOfSync', 'instruction modifications of multiply-passed account differ'],
  ['InvalidError', 'program returned invalid error code'],
  ['ExecutableDataModified', 'instruction changed executable accounts data'],
  ['ExecutableLamportChange', 'instruction changed the balance of an executable account'],
  ['ExecutableAccountNotRentExempt', 'executable accounts must be rent exempt'],
  ['UnsupportedProgramId', 'Unsupported program id'], ['CallDepth', 'Cross-program invocation call depth too deep'],
  ['MissingAccount', 'An account required by the instruction is missing'],
  ['ReentrancyNotAllowed', 'Cross-program invocation reentrancy not allowed for this instruction'],
  ['MaxSeedLengthExceeded', 'Length of the seed is too long for address generation'],
  ['InvalidSeeds', 'Provided seeds do not result in a valid address'], ['InvalidRealloc', 'Failed to reallocate account data'],
  ['ComputationalBudgetExceeded', 'Computational budget exceeded'],
  ['PrivilegeEscalation', 'Cross-program invocation with unauthorized signer or writable account'],
  ['ProgramEnvironmentSetupFailure', 'Failed to create program execution environment'],
  ['ProgramFailedToComplete', 'Program failed to complete'], ['ProgramFailedToCompile', 'Program failed to compile'],
  ['Immutable', 'Account is immutable'], ['IncorrectAuthority', 'Incorrect authority provided'],
  ['AccountNotRentExempt', 'An account does not have enough lamports to be rent-exempt'],
  ['InvalidAccountOwner', 'Invalid account owner'], ['ArithmeticOverflow', 'Program arithmetic overflowed'],
  ['UnsupportedSysvar', 'Unsupported sysvar'], ['IllegalOwner', 'Provided owner is not allowed'],
  ['MaxAccountsDataAllocationsExceeded', 'Accounts data allocations exceeded the maximum allowed per transaction'],
  ['MaxAccountsExceeded', 'Max accounts exceeded'], ['MaxInstructionTraceLengthExceeded', 'Max instruction trace length exceeded'],
  ['BuiltinProgramsMustConsumeComputeUnits', 'Builtin programs must consume compute units'],
  ['BorshIoError', 'Failed to serialize or deserialize account data'],
];

const TRANSACTION_TEXTS = {
  AccountInUse: 'Account in use', AccountLoadedTwice: 'Account loaded twice',
  AccountNotFound: 'Attempt to debit an account but found no record of a prior credit.',
  ProgramAccountNotFound: 'Attempt to load a program that does not exist', InsufficientFundsForFee: 'Insufficient funds for fee',
  InvalidAccountForFee: 'This account may not be used to pay transaction fees',
  AlreadyProcessed: 'This transaction has already been processed', BlockhashNotFound: 'Blockhash not found',
  MissingSignatureForFee: 'Transaction requires a fee but has no signature present',
  InvalidAccountIndex: 'Transaction contains an invalid account reference',
  SignatureFailure: 'Transaction did not pass signature verification',
  SanitizeFailure: 'Transaction failed to sanitize accounts offsets correctly',
};

// litesvm's error objects in the JSON form of a validator's TransactionError.
export function errorJson(error) {
  if (typeof error === 'number') return TRANSACTION_ERRORS[error] ?? `TransactionError${error}`;
  switch (error?.constructor?.name) {
    case 'TransactionErrorInstructionError': {
      const inner = error.err();
      const json = typeof inner === 'number' ? (INSTRUCTION_ERRORS[inner]?.[0] ?? `InstructionError${inner}`)
        : inner.constructor.name === 'InstructionErrorCustom' ? { Custom: inner.code } : { BorshIoError: inner.msg };
      return { InstructionError: [error.index, json] };
    }
    case 'TransactionErrorDuplicateInstruction': return { DuplicateInstruction: error.index };
    case 'TransactionErrorInsufficientFundsForRent': return { InsufficientFundsForRent: { account_index: error.accountIndex } };
    case 'TransactionErrorProgramExecutionTemporarilyRestricted':
      return { ProgramExecutionTemporarilyRestricted: { account_index: error.accountIndex } };
    default: return String(error);
  }
}

// The text a validator shows for a TransactionError (its Display form).
export function errorText(json) {
  if (typeof json === 'string') return TRANSACTION_TEXTS[json] ?? json;
  if (json.InstructionError) {
    const [index, inner] = json.InstructionError;
    const text = typeof inner === 'string' ? (INSTRUCTION_ERRORS.find(([name]) => name === inner)?.[1] ?? inner)
      : inner.Custom !== undefined ? `custom program error: 0x${inner.Custom.toString(16)}`
      : `Failed to serialize or deserialize account data: ${inner.BorshIoError}`;
    return `Error processing Instruction ${index}: ${text}`;
  }
  if (json.InsufficientFundsForRent)
    return `Transaction results in an account (${json.InsufficientFundsForRent.account_index}) with insufficient funds for rent`;
  if (json.DuplicateInstruction !== undefined) return `Transaction contains a duplicate instruction (${json.DuplicateInstruction}) that is not allowed`;
  return JSON.stringify(json);
}

// --- Token accounts ----------------------------------------------------------------------------

const u64 = (bytes, at) => Buffer.from(bytes.buffer, bytes.byteOffset, bytes.length).readBigUInt64LE(at);
const optionalKey = (bytes, at) => (bytes[at] === 1 ? base58.encode(bytes.subarray(at + 4, at + 36)) : null);

export const isTokenProgram = (owner) => owner === TOKEN_PROGRAM || owner === TOKEN_2022_PROGRAM;

export function readMint(data) {
  if (data.length < MINT_SIZE) return null;
  return { mintAuthority: optionalKey(data, 0), supply: u64(data, 36), decimals: data[44], isInitialized: data[45] === 1,
    freezeAuthority: optionalKey(data, 46) };
}

export function writeMint({ supply = 0n, decimals, mintAuthority = null, freezeAuthority = null }) {
  const data = Buffer.alloc(MINT_SIZE);
  if (mintAuthority) { data.writeUInt32LE(1, 0); data.set(base58.decode(mintAuthority), 4); }
  data.writeBigUInt64LE(supply, 36);
  data[44] = decimals;
  data[45] = 1;
  if (freezeAuthority) { data.writeUInt32LE(1, 46); data.set(base58.decode(freezeAuthority), 50); }
  return new Uint8Array(data);
}

export function readTokenAccount(data) {
  if (data.length < TOKEN_ACCOUNT_SIZE) return null;
  return { mint: base58.encode(data.subarray(0, 32)), owner: base58.encode(data.subarray(32, 64)), amount: u64(data, 64),
    delegate: optionalKey(data, 72), state: data[108], isNative: data[109] === 1, delegatedAmount: u64(data, 121),
    closeAuthority: optionalKey(data, 129) };
}

export function writeTokenAccount({ mint, owner, amount }) {
  const data = Buffer.alloc(TOKEN_ACCOUNT_SIZE);
  data.set(base58.decode(mint), 0);
  data.set(base58.decode(owner), 32);
  data.writeBigUInt64LE(amount, 64);
  data[108] = 1; // initialized
  return new Uint8Array(data);
}

// An amount in base units as a validator's "uiTokenAmount".
export function tokenAmount(amount, decimals) {
  let text = amount.toString().padStart(decimals + 1, '0');
  if (decimals > 0) text = `${text.slice(0, -decimals)}.${text.slice(-decimals)}`.replace(/0+$/, '').replace(/\.$/, '');
  return { amount: amount.toString(), decimals, uiAmount: Number(amount) / 10 ** decimals, uiAmountString: text };
}

const STATES = ['uninitialized', 'initialized', 'frozen'];

// The "jsonParsed" data of a token program account, or null when it is not one.
export function parsedAccountData(account, lookupMint) {
  if (!isTokenProgram(account.programAddress)) return null;
  const program = account.programAddress === TOKEN_PROGRAM ? 'spl-token' : 'spl-token-2022';
  const space = account.data.length;
  if (space === MINT_SIZE) {
    const mint = readMint(account.data);
    return { parsed: { info: { decimals: mint.decimals, freezeAuthority: mint.freezeAuthority, isInitialized: mint.isInitialized,
      mintAuthority: mint.mintAuthority, supply: mint.supply.toString() }, type: 'mint' }, program, space };
  }
  const token = space >= TOKEN_ACCOUNT_SIZE ? readTokenAccount(account.data) : null;
  const mint = token && lookupMint(token.mint);
  if (!mint) return null;
  const info = { isNative: token.isNative, mint: token.mint, owner: token.owner, state: STATES[token.state] ?? 'uninitialized',
    tokenAmount: tokenAmount(token.amount, mint.decimals) };
  if (token.delegate) Object.assign(info, { delegate: token.delegate, delegatedAmount: tokenAmount(token.delegatedAmount, mint.decimals) });
  if (token.closeAuthority) info.closeAuthority = token.closeAuthority;
  return { parsed: { info, type: 'account' }, program, space };
}

// --- Instructions in "jsonParsed" form --------------------------------------------------------

const EXTENSION_TYPES = { 7: 'immutableOwner' };

function parseSystem(data, keys) {
  if (data.length < 4) return null;
  const view = Buffer.from(data.buffer, data.byteOffset, data.length);
  switch (view.readUInt32LE(0)) {
    case 0: return data.length >= 52 && { type: 'createAccount', info: { lamports: view.readBigUInt64LE(4), newAccount: keys[1],
      owner: base58.encode(data.subarray(20, 52)), source: keys[0], space: view.readBigUInt64LE(12) } };
    case 1: return data.length >= 36 && { type: 'assign', info: { account: keys[0], owner: base58.encode(data.subarray(4, 36)) } };
    case 2: return data.length >= 12 && { type: 'transfer', info: { destination: keys[1], lamports: view.readBigUInt64LE(4), source: keys[0] } };
    case 8: return data.length >= 12 && { type: 'allocate', info: { account: keys[0], space: view.readBigUInt64LE(4) } };
    default: return null;
  }
}

function parseToken(data, keys) {
  if (data.length < 1) return null;
  const view = Buffer.from(data.buffer, data.byteOffset, data.length);
  switch (data[0]) {
    case 3: return data.length >= 9 && { type: 'transfer', info: { amount: view.readBigUInt64LE(1).toString(), authority: keys[2],
      destination: keys[1], source: keys[0] } };
    case 7: return data.length >= 9 && { type: 'mintTo', info: { account: keys[1], amount: view.readBigUInt64LE(1).toString(),
      mint: keys[0], mintAuthority: keys[2] } };
    case 12: return data.length >= 10 && { type: 'transferChecked', info: { authority: keys[3], destination: keys[2], mint: keys[1],
      source: keys[0], tokenAmount: tokenAmount(view.readBigUInt64LE(1), data[9]) } };
    case 18: return data.length >= 33 && { type: 'initializeAccount3', info: { account: keys[0], mint: keys[1],
      owner: base58.encode(data.subarray(1, 33)) } };
    case 21: {
      const extensionTypes = [];
      for (let at = 1; at + 2 <= data.length; at += 2) extensionTypes.push(EXTENSION_TYPES[view.readUInt16LE(at)] ?? 'unknown');
      return { type: 'getAccountDataSize', info: { extensionTypes, mint: keys[0] } };
    }
    case 22: return { type: 'initializeImmutableOwner', info: { account: keys[0] } };
    default: return null;
  }
}

function parseAssociatedToken(data, keys) {
  const type = data.length === 0 || data[0] === 0 ? 'create' : data[0] === 1 ? 'createIdempotent' : null;
  return type && { type, info: { account: keys[1], mint: keys[3], source: keys[0], systemProgram: keys[4], tokenProgram: keys[5],
    wallet: keys[2] } };
}

const PARSERS = {
  [SYSTEM_PROGRAM]: ['system', parseSystem],
  [TOKEN_PROGRAM]: ['spl-token', parseToken],
  [TOKEN_2022_PROGRAM]: ['spl-token-2022', parseToken],
  [ASSOCIATED_TOKEN_PROGRAM]: ['spl-associated-token-account', parseAssociatedToken],
};

export function parsedInstruction(programId, keys, data, stackHeight) {
  const [program, parse] = PARSERS[programId] ?? [];
  const parsed = parse?.(data, keys);
  if (parsed) return { parsed: { info: parsed.info, type: parsed.type }, program, programId, stackHeight };
  return { accounts: keys, data: base58.encode(data), programId, stackHeight };
}
