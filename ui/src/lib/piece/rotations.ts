// The orientations each part of a sheet run may take, as the run's own input states them.
// The sheet editor turns a placement only to one of these, so a part cut along the grain
// or with a fixed orientation cannot be turned by hand.

/** Allowed rotations by part definition id; a part without a readable list is left out. */
export function allowed_rotations_of(input: unknown): Map<string, number[]> {
  const rotations = new Map<string, number[]>();
  const parts = typeof input === 'object' && input !== null ? (input as { parts?: unknown }).parts : undefined;
  if (!Array.isArray(parts)) return rotations;
  for (const part of parts) {
    if (typeof part !== 'object' || part === null) continue;
    const { id, allowedRotations } = part as { id?: unknown; allowedRotations?: unknown };
    if (typeof id !== 'string' || !Array.isArray(allowedRotations)) continue;
    rotations.set(
      id,
      allowedRotations.filter((angle): angle is number => typeof angle === 'number' && Number.isFinite(angle)),
    );
  }
  return rotations;
}
