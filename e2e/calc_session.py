"""A sysop's session in LibreOffice Calc, through its UNO bridge.

calc_session.py PROFILE IN OUT [CELL=TEXT | CELL#TEXT] ...

Opens the workbook IN in a Calc of its own (its profile in the directory
PROFILE), types each TEXT into its CELL ("E2=0301234567") as a sysop types
it, through the input line (the dispatcher's GoToCell and EnterString,
which honour the cell's format as typing does), and saves the workbook as
OUT, an .xlsx.  With "#" instead of "=", the cell's number format is first
cleared to General, as a sysop who cleared the text format would, and the
text typed then.  With no cells, the workbook is saved as it was opened.
"""

import os
import subprocess
import sys
import time

import uno
from com.sun.star.beans import PropertyValue
from com.sun.star.connection import NoConnectException


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def main():
    profile, source, target = sys.argv[1:4]
    edits = sys.argv[4:]
    pipe = "tolvek-calc-%d" % os.getpid()
    office = subprocess.Popen(
        ["/usr/bin/soffice", "-env:UserInstallation=file://" + profile,
         "--headless", "--invisible", "--norestore", "--nologo",
         "--accept=pipe,name=%s;urp;" % pipe],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext(
            "com.sun.star.bridge.UnoUrlResolver", local)
        context = None
        for _ in range(600):
            try:
                context = resolver.resolve(
                    "uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
                break
            except NoConnectException:
                time.sleep(0.1)
        if context is None:
            sys.exit("Calc did not answer")
        manager = context.ServiceManager
        desktop = manager.createInstanceWithContext(
            "com.sun.star.frame.Desktop", context)
        document = desktop.loadComponentFromURL(
            uno.systemPathToFileUrl(os.path.abspath(source)), "_blank", 0,
            (prop("Hidden", True),))
        frame = document.getCurrentController().getFrame()
        dispatcher = manager.createInstanceWithContext(
            "com.sun.star.frame.DispatchHelper", context)
        sheet = document.Sheets.getByIndex(0)
        for edit in edits:
            general = "#" in edit.split("=", 1)[0]
            cell, text = edit.split("#" if general else "=", 1)
            if general:
                sheet.getCellRangeByName(cell).NumberFormat = 0
            dispatcher.executeDispatch(frame, ".uno:GoToCell", "", 0,
                                       (prop("ToPoint", cell),))
            dispatcher.executeDispatch(frame, ".uno:EnterString", "", 0,
                                       (prop("StringName", text),))
        document.storeToURL(
            uno.systemPathToFileUrl(os.path.abspath(target)),
            (prop("FilterName", "Calc MS Excel 2007 XML"),))
        document.close(True)
        try:
            desktop.terminate()
        except Exception:  # the bridge goes down with the office
            pass
    finally:
        try:
            office.wait(timeout=60)
        except subprocess.TimeoutExpired:
            office.kill()
            office.wait()


if __name__ == "__main__":
    main()
