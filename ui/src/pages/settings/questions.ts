// The help page's common questions and how a search picks among them.

export interface HelpAnswer {
  question: string;
  answer: string;
}

export const COMMON_QUESTIONS: readonly HelpAnswer[] = [
  {
    question: 'Can I use Trevamorix without an internet connection?',
    answer:
      'Yes. Cutting, nesting, saved jobs, inventory and production run locally. The guides on this page are available offline too.',
  },
  {
    question: 'Why are some parts left unplaced?',
    answer:
      'Open Results → Unplaced to read the explanation for each part. Check that compatible stock exists and that material, grade and profile (1D), or thickness (2D), match. Verify usable size after kerf and trims, available quantities and rotation rules. Correct the inputs and optimize again; a stopped search may also leave parts unplaced.',
  },
  {
    question: 'Which files can I import?',
    answer:
      'Import CSV, TSV, TXT or XLSX lists, ASCII DXF drawings, and supported DSTV NC1/NC files. A 1D task uses reviewed member lengths; a 2D task uses supported closed contours. Review units, dimensions, quantities and geometry warnings before adding items. Generic machine G-code is not supported. The import dialog can download a sample CSV.',
  },
  {
    question: 'How do I back up or move my workshop data?',
    answer:
      'Open Settings → Backups & recovery → Create backup to save a full database copy, including jobs, drawings, inventory and production history. Automatic daily backups keep the last seven copies. Restore a backup from Settings on the destination computer. Portable .trevamorix files share individual jobs or projects; they do not replace a full database backup.',
  },
  {
    question: 'What should I do if my changes will not save?',
    answer:
      'Keep the task open and read the save error. Check that the disk has space and the app can write to its data location, shown in Settings. Use Ctrl/Cmd+S to retry saving. Navigation stays blocked while a save fails. If interrupted edits are recovered on the next launch, review the recovery prompt before applying or discarding them.',
  },
  {
    question: 'Why can I not approve a plan for production?',
    answer:
      'Approval requires current optimization results and compatible physical stock in Inventory for every used bar or sheet. Planning stock alone does not reserve material. Apply or discard provisional placement edits, resolve any stock mapping or availability warnings, then approve again. Record completed pieces in Production and confirm measured remnants before they enter inventory.',
  },
];

/** The answers whose question and answer contain the trimmed search, ignoring letter case. */
export function matching_answers(search: string, answers: readonly HelpAnswer[] = COMMON_QUESTIONS): HelpAnswer[] {
  const term = search.trim().toLowerCase();
  return answers.filter((entry) => `${entry.question} ${entry.answer}`.toLowerCase().includes(term));
}

/** "1 answer found", "3 answers found". */
export function answers_found_text(count: number): string {
  return `${count} ${count === 1 ? 'answer' : 'answers'} found`;
}
