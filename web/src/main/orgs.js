// @ts-check
// The organisation's member groups as the selects offer them; "" is unassigned.

export const memberGroups = Object.freeze(['ALFA', 'BRAVO', 'CHARLIE', 'DELTA', 'ECHO']);
