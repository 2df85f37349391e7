/**
 * A command line or a setting that a tool refuses before doing any work:
 * runMain prints its message and ends with status 2, as for any misuse.
 */
export class UsageError extends Error {
  readonly exitStatus = 2;
}
