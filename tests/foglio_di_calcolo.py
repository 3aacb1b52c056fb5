#!/usr/bin/env python3
"""A real spreadsheet as a client of the workshop's files.

    python3 tests/foglio_di_calcolo.py path/to/officina

The program stores cars and hands one back; LibreOffice (headless) then
opens both files as an Italian operator does following the guides (";",
Windows-1252, every column as Text) and saves them back, plainly and with
"quote all text cells". The program must then list every car, state and
value as before. Then each form LibreOffice saves the delivered file in
(as it was, quoted cells, UTF-8, ",", tab) takes one more hand-back, after
which the program and Python's csv module both read it as one table.
Last, the lines and columns the tools themselves leave: a line emptied and
one added by vim, nano's Enter at the end, the cells of a row cleared and
a header padded by LibreOffice, a column added and one inserted; no car
is lost, and the program, Python's csv and LibreOffice read each file as
the same rows.

Exits 77 (skipped, for ctest) when LibreOffice, vim or nano is not installed.
"""

import csv
import io
import os
import pty
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time

SALTATO = 77
INTESTAZIONE = ["Marca", "Modello", "Alimentazione", "Cilindrata", "Cavalli", "Difetto", "Data arrivo",
                "Data uscita"]

# Every column as Text (format 2), the language Italian (1040).
COLONNE_TESTO = {n: "/".join(f"{c}/2" for c in range(1, n + 1)) for n in (8, 9, 10)}


class Fallito(Exception):
    pass


def verifica(condizione, messaggio):
    if not condizione:
        raise Fallito(messaggio)


class Banco:
    def __init__(self, programma, cartella):
        self.programma = programma
        self.cartella = cartella
        self.profilo = "file://" + os.path.join(cartella, "profilo-libreoffice")
        # Key 5 finds no viewer, and the program lists the delivered cars.
        self.vuota = os.path.join(cartella, "vuota")
        os.makedirs(self.vuota, exist_ok=True)
        self.officina = os.path.join(cartella, "lavoro")
        os.makedirs(self.officina, exist_ok=True)

    def esegui(self, ingresso):
        ambiente = dict(os.environ, PATH=self.vuota, LC_ALL="C")
        risultato = subprocess.run([self.programma], input=ingresso, cwd=self.officina, env=ambiente,
                                   capture_output=True, timeout=60)
        verifica(risultato.returncode == 0, f"officina ended with {risultato.returncode}: {risultato.stderr!r}")
        return risultato

    def file(self, nome):
        return os.path.join(self.officina, "IT01", nome)

    def leggi(self, nome):
        with open(self.file(nome), "rb") as f:
            return f.read()

    def scrivi(self, nome, contenuto):
        with open(self.file(nome), "wb") as f:
            f.write(contenuto)

    # What the program shows of the workshop: the list of the cars present
    # (key 4) and of those delivered (key 5).
    def mostrato(self):
        uscita = self.esegui(b"aIT01\nx4x5xe").stdout
        inizio = uscita.find(b"Auto in officina\n")
        verifica(inizio >= 0, f"no list of cars: {uscita!r}")
        return uscita[inizio:]

    def salva_con_libreoffice(self, nome, colonne, quote_tutte, uscita="59,34,1"):
        """Opens the file as the guides say and saves it back with those settings."""
        lavoro = os.path.join(self.cartella, "foglio")
        shutil.rmtree(lavoro, ignore_errors=True)
        os.makedirs(os.path.join(lavoro, "salvato"))
        shutil.copy(self.file(nome), os.path.join(lavoro, nome))
        entrata = f"CSV:59,34,1,1,{COLONNE_TESTO[colonne]},1040"
        filtro = f"csv:Text - txt - csv (StarCalc):{uscita},1,,1040,{'true' if quote_tutte else 'false'},true,true"
        subprocess.run(["soffice", "-env:UserInstallation=" + self.profilo, "--headless", "--infilter=" + entrata,
                        "--convert-to", filtro, "--outdir", os.path.join(lavoro, "salvato"),
                        os.path.join(lavoro, nome)],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=180)
        with open(os.path.join(lavoro, "salvato", nome), "rb") as f:
            salvato = f.read()
        self.scrivi(nome, salvato)
        return salvato


# Three cars, one handed back already: a quote, an accented letter, values
# a spreadsheet would take for numbers and dates.
ARRIVI = [
    [b"Fiat", b"Punto", b"benzina", b"AB123CD", b"1200", b"60", b'spia "motore" accesa', b"12/05/11"],
    [b"Citro\xebn", b"C3", b"diesel", b"1E5", b"0998", b"070", b"pi\xf9 rumore", b"13/05/11"],
    [b"Lancia", b"Y", b"gpl", b"GH456IJ", b"1100", b"55", b"freni", b"01/02/03"],
    [b"Opel", b"Corsa", b"gpl", b"KL012MN", b"1000", b"55", b'"luci" spente', b"14/05/11"],
]


def prepara(banco):
    ingresso = b"aIT01\nx"
    for campi in ARRIVI:
        ingresso += b"1" + b"\n".join(campi) + b"\nx"
    ingresso += b"3AB123CD\nx3KL012MN\nx2KL012MN\n20/05/11\nxe"
    banco.esegui(ingresso)
    inRiparazione = banco.leggi("inRiparazione.csv")
    verifica(inRiparazione.count(b"\n") == 3, f"three cars expected: {inRiparazione!r}")
    verifica(banco.leggi("riparate.csv").count(b"\n") == 2, "one hand-back expected")


def giro_nel_foglio(banco, quote_tutte):
    prima = banco.mostrato()
    file_prima = banco.leggi("inRiparazione.csv"), banco.leggi("riparate.csv")
    banco.salva_con_libreoffice("inRiparazione.csv", 9, quote_tutte)
    banco.salva_con_libreoffice("riparate.csv", 8, quote_tutte)
    if quote_tutte:
        verifica(banco.leggi("inRiparazione.csv").startswith(b'"'), "LibreOffice quoted no cell")
    dopo = banco.mostrato()
    verifica(dopo == prima, f"after a save with quoted cells={quote_tutte} the program shows\n{dopo!r}\n"
                            f"instead of\n{prima!r}")
    # The workshop goes on: a change, then everything as before.
    banco.esegui(b"aIT01\nx3GH456IJ\nx3GH456IJ\nxe")
    banco.scrivi("inRiparazione.csv", file_prima[0])
    banco.scrivi("riparate.csv", file_prima[1])


def consegna_in_ogni_forma(banco):
    forme = [
        ("salvato com'e'", "59,34,1", False, "cp1252", ";"),
        ("virgolette su ogni cella", "59,34,1", True, "cp1252", ";"),
        ("UTF-8", "59,34,76", False, "utf-8", ";"),
        ("con la virgola", "44,34,1", False, "cp1252", ","),
        ("con il tab", "9,34,1", False, "cp1252", "\t"),
    ]
    iniziale_riparazione = banco.leggi("inRiparazione.csv")
    iniziale_riparate = banco.leggi("riparate.csv")
    for nome, uscita, quote_tutte, codifica, separatore in forme:
        banco.scrivi("inRiparazione.csv", iniziale_riparazione)
        banco.scrivi("riparate.csv", iniziale_riparate)
        salvato = banco.salva_con_libreoffice("riparate.csv", 8, quote_tutte, uscita)
        banco.esegui(b"aIT01\nx3AB123CD\nx2AB123CD\n21/05/11\nxe")
        contenuto = banco.leggi("riparate.csv")
        verifica(contenuto.startswith(salvato), f"{nome}: the saved bytes changed")
        righe = list(csv.reader(io.StringIO(contenuto.decode(codifica), newline=""), delimiter=separatore))
        verifica(righe[0] == INTESTAZIONE, f"{nome}: header {righe[0]!r}")
        verifica(all(len(riga) == 8 for riga in righe), f"{nome}: not one table: {righe!r}")
        verifica(righe[1][5] == '"luci" spente', f"{nome}: {righe[1]!r}")
        verifica(righe[-1] == ["Fiat", "Punto", "benzina", "1200", "60", 'spia "motore" accesa', "12/05/11",
                               "21/05/11"], f"{nome}: the new row reads {righe[-1]!r}")
        verifica(len(righe) == 3, f"{nome}: {len(righe)} rows")
        # The program reads it back so too.
        mostrato = banco.mostrato()
        atteso = "\tDifetto       : spia \"motore\" accesa\n\tData arrivo   : 12/05/11\n\tData uscita   : 21/05/11"
        verifica(atteso.encode(codifica) in mostrato, f"{nome}: the program shows {mostrato!r}")
        verifica('\tDifetto       : "luci" spente'.encode(codifica) in mostrato, f"{nome}: {mostrato!r}")


def converti(profilo, lavoro, nomi, colonne=10, uscita="59,34,1"):
    """One LibreOffice run that opens each file as the guides say and saves it back."""
    shutil.rmtree(lavoro, ignore_errors=True)
    os.makedirs(os.path.join(lavoro, "salvato"))
    copie = []
    for numero, nome in enumerate(nomi):
        copia = os.path.join(lavoro, f"{numero}-{os.path.basename(nome)}")
        shutil.copy(nome, copia)
        copie.append(copia)
    entrata = f"CSV:59,34,1,1,{COLONNE_TESTO[colonne]},1040"
    filtro = f"csv:Text - txt - csv (StarCalc):{uscita},1,,1040,false,true,true"
    subprocess.run(["soffice", "-env:UserInstallation=" + profilo, "--headless", "--infilter=" + entrata,
                    "--convert-to", filtro, "--outdir", os.path.join(lavoro, "salvato")] + copie,
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
    salvati = []
    for copia in copie:
        with open(os.path.join(lavoro, "salvato", os.path.basename(copia)), "rb") as f:
            salvati.append(f.read())
    return salvati


def vim(percorso, *comandi):
    argomenti = ["vim", "-es", "-u", "NONE", "-i", "NONE", "-N"]
    for comando in comandi + ("wq",):
        argomenti += ["-c", comando]
    subprocess.run(argomenti + [percorso], check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   timeout=60)


def nano_invio_in_fondo(percorso):
    """nano on a terminal: to the end of the file, Enter, write it out, leave."""
    pid, terminale = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "xterm"
        os.execvp("nano", ["nano", "--ignorercfiles", "+999999", percorso])
    schermo = b""

    def aspetta(testo):
        nonlocal schermo
        fine = time.monotonic() + 60
        while testo not in schermo:
            verifica(time.monotonic() < fine, f"nano never showed {testo!r}: {schermo[-500:]!r}")
            pronti, _, _ = select.select([terminale], [], [], 0.5)
            if pronti:
                try:
                    schermo += os.read(terminale, 65536)
                except OSError:
                    break
        schermo = b""

    aspetta(os.path.basename(percorso).encode())
    for tasti, dopo in ((b"\x05\r\x0f", b"File Name to Write"), (b"\r", b"Wrote"), (b"\x18", None)):
        os.write(terminale, tasti)
        if dopo:
            aspetta(dopo)
    _, stato = os.waitpid(pid, 0)
    os.close(terminale)
    verifica(os.waitstatus_to_exitcode(stato) == 0, f"nano ended with {stato}")


def righe_csv(contenuto, separatore=";"):
    """The rows as Python's csv reads them, lines without values left out as every reader does."""
    righe = csv.reader(io.StringIO(contenuto.decode("cp1252"), newline=""), delimiter=separatore)
    return [riga for riga in righe if any(valore.strip() for valore in riga)]


def targhe_mostrate(mostrato):
    return re.findall(rb"Targa         : (\S+)", mostrato[:mostrato.find(b"Auto consegnate")])


def consegne_mostrate(mostrato):
    return mostrato.count(b"\tConsegna n.")


def righe_degli_strumenti(programma, cartella):
    profilo = "file://" + os.path.join(cartella, "profilo-libreoffice")
    banchi = {}
    for nome in ("vim", "nano", "calc svuotata", "vim consegnate", "calc allargata", "calc colonne"):
        banchi[nome] = Banco(programma, os.path.join(cartella, nome.replace(" ", "-")))
        prepara(banchi[nome])
    tutte = [b"AB123CD", b"1E5", b"GH456IJ"]

    # The editors' own blank lines.
    vim(banchi["vim"].file("inRiparazione.csv"), "2s/.*//", "$put _")
    verifica(banchi["vim"].leggi("inRiparazione.csv").count(b"\n\n") == 2, "vim left no blank lines")
    vim(banchi["calc svuotata"].file("inRiparazione.csv"), "2s/.*//")
    nano_invio_in_fondo(banchi["nano"].file("inRiparazione.csv"))
    verifica(banchi["nano"].leggi("inRiparazione.csv").endswith(b"\n\n"), "nano left no blank line")
    vim(banchi["vim consegnate"].file("riparate.csv"), "$put _")
    # A note an editor adds to one delivered row; a column added and one
    # inserted, with their values, as an operator types them in a sheet.
    allargata = banchi["calc allargata"]
    allargata.scrivi("riparate.csv", allargata.leggi("riparate.csv").rstrip(b"\n") + b";cliente avvisato\n")
    colonne = banchi["calc colonne"]
    righe = colonne.leggi("riparate.csv").split(b"\n")
    righe[0] = righe[0].replace(b"Modello;", b"Modello;Targa;") + b";Importo"
    righe[1] = righe[1].replace(b"Corsa;", b"Corsa;KL012MN;") + b";120"
    colonne.scrivi("riparate.csv", b"\n".join(righe))

    # One LibreOffice run saves what a sheet was opened for.
    nelFoglio = [(banchi["calc svuotata"], "inRiparazione.csv"), (allargata, "riparate.csv"),
                 (colonne, "riparate.csv")]
    salvati = converti(profilo, os.path.join(cartella, "foglio"), [b.file(n) for b, n in nelFoglio])
    for (banco, nome), salvato in zip(nelFoglio, salvati):
        banco.scrivi(nome, salvato)
    verifica(b"\n;;;;;;;;\n" in salvati[0], f"LibreOffice left no cleared row: {salvati[0]!r}")
    verifica(salvati[1].split(b"\n")[0].endswith(b"Data uscita;"), f"LibreOffice padded no header: {salvati[1]!r}")

    # The in-repair files: every car still there loads, the exact copy is
    # kept, and the next change writes every car again.
    for nome, restano in (("vim", [tutte[0], tutte[2]]), ("nano", tutte), ("calc svuotata", [tutte[0], tutte[2]])):
        banco = banchi[nome]
        prima = banco.leggi("inRiparazione.csv")
        aperta = banco.esegui(b"aIT01\nx4xe")
        copia = re.search(rb"copia del file salvata in : (\S+)", aperta.stderr)
        verifica(copia is not None, f"{nome}: no copy told: {aperta.stderr!r}")
        with open(os.path.join(banco.officina, copia.group(1).decode()), "rb") as f:
            verifica(f.read() == prima, f"{nome}: the copy is not the file")
        banco.esegui(b"aIT01\nx1Alfa\n147\ngpl\nNU001\n1600\n100\nluci\n15/05/11\nxe")
        mostrato = banco.mostrato()
        verifica(targhe_mostrate(mostrato) == restano + [b"NU001"], f"{nome}: the program shows {mostrato!r}")

    # The delivered files: the next hand-back goes in under the captions,
    # after the rows as they are, and the program and Python's csv read the
    # same rows.
    for nome in ("vim consegnate", "calc allargata", "calc colonne"):
        banco = banchi[nome]
        prima = banco.leggi("riparate.csv")
        banco.esegui(b"aIT01\nx3AB123CD\nx2AB123CD\n21/05/11\nxe")
        contenuto = banco.leggi("riparate.csv")
        verifica(contenuto.startswith(prima), f"{nome}: the saved bytes changed")
        righe = righe_csv(contenuto)
        verifica(len(righe) == 3, f"{nome}: rows {righe!r}")
        verifica(all(len(riga) == len(righe[0]) for riga in righe), f"{nome}: not one table: {righe!r}")
        nuova = dict(zip(righe[0], righe[-1]))
        verifica([nuova[didascalia] for didascalia in INTESTAZIONE] ==
                 ["Fiat", "Punto", "benzina", "1200", "60", 'spia "motore" accesa', "12/05/11", "21/05/11"],
                 f"{nome}: the new row reads {nuova!r}")
        verifica(dict(zip(righe[0], righe[1])).get("Difetto") == '"luci" spente', f"{nome}: {righe[1]!r}")
        verifica(consegne_mostrate(banco.mostrato()) == 2, f"{nome}: the program shows {banco.mostrato()!r}")

    # LibreOffice reads every file so too.
    finali = [(banchi[n], "inRiparazione.csv") for n in ("vim", "nano", "calc svuotata")]
    finali += [(banchi[n], "riparate.csv") for n in ("vim consegnate", "calc allargata", "calc colonne")]
    riletti = converti(profilo, os.path.join(cartella, "foglio"), [b.file(n) for b, n in finali])
    for (banco, nome), riletto in zip(finali, riletti):
        verifica(righe_csv(riletto) == righe_csv(banco.leggi(nome)),
                 f"{banco.cartella} {nome}: LibreOffice reads {riletto!r}")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    for comando, pacchetto in (("soffice", "libreoffice-calc-nogui"), ("vim", "vim"), ("nano", "nano")):
        if shutil.which(comando) is None:
            print(f"{comando} is not installed: apt-get install {pacchetto}")
            return SALTATO
    programma = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="officina-foglio-") as cartella:
        try:
            for quote_tutte in (False, True):
                banco = Banco(programma, os.path.join(cartella, f"giro-{quote_tutte}"))
                prepara(banco)
                giro_nel_foglio(banco, quote_tutte)
            banco = Banco(programma, os.path.join(cartella, "forme"))
            prepara(banco)
            consegna_in_ogni_forma(banco)
            righe_degli_strumenti(programma, os.path.join(cartella, "strumenti"))
        except Fallito as errore:
            print(f"FAILED: {errore}")
            return 1
    print("every car, state and value as before, one table after each hand-back, "
          "and the tools' blank lines and columns read by all alike")
    return 0


if __name__ == "__main__":
    sys.exit(main())
