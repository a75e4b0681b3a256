; HOLD.COM, a DOS program of the tests: holds a board file open as a door or a caller online would.
;   HOLD mm FILE STOP MARK
; opens FILE with the DOS open mode mm (two hex digits: access in bits 0-2, sharing in bits 4-6),
; then writes "OPEN", or "ERR nn" with the DOS error in hex, into the file MARK. An open FILE is
; kept open until a file named STOP can be opened; then it is closed and the program ends. Built
; with: nasm -f bin -o HOLD.COM hold.asm
        org 100h

start:  mov si, 81h              ; the command tail
        call skip
        call hexbyte
        mov [mode], al
        call skip
        mov [fname], si
        call word_end
        call skip
        mov [sname], si
        call word_end
        call skip
        mov [mname], si
        call word_end

        mov ah, 3Dh              ; open FILE
        mov al, [mode]
        mov dx, [fname]
        int 21h
        jc failed
        mov [handle], ax
        mov dx, okmsg
        mov cx, 4
        call marker

poll:   mov ax, 3D00h            ; STOP there yet?
        mov dx, [sname]
        int 21h
        jc snooze
        mov bx, ax
        mov ah, 3Eh
        int 21h
        mov bx, [handle]         ; let FILE go and end
        mov ah, 3Eh
        int 21h
        mov ax, 4C00h
        int 21h

snooze: mov ah, 86h              ; BIOS wait, CX:DX microseconds
        xor cx, cx
        mov dx, 50000
        int 15h
        jmp poll

failed: mov bl, al               ; "ERR nn"
        shr al, 4
        call hexdigit
        mov [errmsg + 4], al
        mov al, bl
        and al, 0Fh
        call hexdigit
        mov [errmsg + 5], al
        mov dx, errmsg
        mov cx, 6
        call marker
        mov ax, 4C01h
        int 21h

; Writes CX bytes from DX into the file MARK, created anew.
marker: push dx
        push cx
        mov ah, 3Ch
        xor cx, cx
        mov dx, [mname]
        int 21h
        mov bx, ax
        pop cx
        pop dx
        mov ah, 40h
        int 21h
        mov ah, 3Eh
        int 21h
        ret

skip:   cmp byte [si], ' '
        jne .done
        inc si
        jmp skip
.done:  ret

; Ends the word at SI with a NUL byte and steps past it.
word_end:
        cmp byte [si], ' '
        je .cut
        cmp byte [si], 0Dh
        je .cut
        inc si
        jmp word_end
.cut:   mov byte [si], 0
        inc si
        ret

hexbyte:
        lodsb
        call nibble
        shl al, 4
        mov ah, al
        lodsb
        call nibble
        or al, ah
        ret

nibble: cmp al, '9'
        jbe .digit
        or al, 20h
        sub al, 'a' - 10
        ret
.digit: sub al, '0'
        ret

hexdigit:
        add al, '0'
        cmp al, '9'
        jbe .done
        add al, 7
.done:  ret

mode    db 0
handle  dw 0
fname   dw 0
sname   dw 0
mname   dw 0
okmsg   db 'OPEN'
errmsg  db 'ERR 00'
