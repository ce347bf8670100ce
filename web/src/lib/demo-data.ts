// The sample files shown before the first scan: a student's Downloads and Documents folders and
// two Drive documents, chosen so that every suggestion category and protection appears.

import type { CleanupFile } from "./records";

/** The ISO text of the instant `days` whole days before now. */
export function daysAgo(days: number): string {
  return new Date(Date.now() - days * 24 * 60 * 60 * 1000).toISOString();
}

const downloads = "C:\\Users\\Student\\Downloads\\";
const documents = "C:\\Users\\Student\\Documents\\";

function demoLocal(
  id: string,
  name: string,
  sizeBytes: number,
  modifiedDays: number,
  createdDays: number,
  extra: Pick<CleanupFile, "checksum" | "checksumAlgorithm" | "downloadState" | "isProtected"> = {},
  folder: string = downloads,
): CleanupFile {
  const { checksum, checksumAlgorithm, downloadState, isProtected } = extra;
  const record: CleanupFile = {
    id,
    source: "local",
    path: folder + name,
    name,
    sizeBytes,
    modifiedAt: daysAgo(modifiedDays),
    createdAt: daysAgo(createdDays),
    ...(checksum === undefined ? {} : { checksum }),
    ...(checksumAlgorithm === undefined ? {} : { checksumAlgorithm }),
    ...(downloadState === undefined ? {} : { downloadState }),
    canTrash: true,
  };
  if (isProtected !== undefined) record.isProtected = isProtected;
  return record;
}

const biologyChecksum = { checksum: "2ed995c65d5f60cc", checksumAlgorithm: "sha256" };

/** Built once, when the script loads, so the dates are relative to that moment. */
export const demoFiles: CleanupFile[] = [
  demoLocal("local-biology-original", "Biology-notes.pdf", 18_842_112, 42, 42, biologyChecksum),
  demoLocal("local-biology-copy", "Biology-notes (1).pdf", 18_842_112, 39, 39, biologyChecksum),
  demoLocal("local-lecture-original", "lecture-week-6.pdf", 7_420_928, 68, 68),
  demoLocal("local-lecture-copy", "lecture-week-6 (2).pdf", 7_420_928, 63, 63),
  demoLocal("local-installer", "design-tool-installer.exe", 892_547_891, 221, 221),
  demoLocal("local-recording", "lecture-recording-week-2.mp4", 534_773_760, 154, 154),
  demoLocal("local-partial", "readings-pack.zip.crdownload", 126_877_696, 46, 46, { downloadState: "partial" }),
  demoLocal("local-empty", "Untitled.txt", 0, 81, 81),
  demoLocal("local-recent", "CHEM101-lab-report.docx", 4_881_408, 1, 12, { isProtected: true }, documents),
  {
    id: "drive-project",
    source: "google-drive",
    name: "Group project — final",
    sizeBytes: 0,
    modifiedAt: daysAgo(2),
    createdAt: daysAgo(32),
    canTrash: true,
    mimeType: "application/vnd.google-apps.document",
    parentId: "coursework",
    webViewLink: "https://docs.google.com/document/d/quillmere-demo-project/edit",
    isProtected: true,
    driveFileId: "drive-project-1",
  },
  {
    id: "drive-shared",
    source: "google-drive",
    name: "Study group resources",
    sizeBytes: 0,
    modifiedAt: daysAgo(19),
    canTrash: false,
    mimeType: "application/vnd.google-apps.document",
    parentId: "shared",
    driveFileId: "drive-shared-1",
  },
];
