// The processor's command side: takes the frames the wire decoder passes on and applies each
// complete frame for address F1 whole, at its end marker, or not at all.
//
// Payload: byte 0 address, byte 1 command.
//   00 block write  bytes 2-3 a register address, high byte first, then 32-bit words, low byte
//                   first; word k goes to address + k (wrapping from FFFF to 0000)
//   02 mute         bytes 2-3: 00, then 01 (mute) or 00 (unmute)
//   03 status       bytes 2-5: a token, low byte first: asks for a status report at once,
//                   which carries the token (status_token) so that the asker knows its answer
// Registers held: 0000-0004 (the reset block), 2000-2004 (B0, B1, B2, A1, A2 being loaded),
// 2020 (the commit word). Words for any other address are counted and dropped. A word
// 0x00000500 + n at 2020 commits 2000-2004 (as they stand at that point of the frame) to slot
// n; slots 0 .. SLOTS - 1 are held (the core picks the one that runs), commits to other slots
// are counted and do nothing else; any other word at 2020 is stored and counted as an unknown
// command. A block write at 0000 is counted as a reset and is otherwise a block write like any
// other.
//
// While a frame comes in, its words go into a staging copy; frame_end applies the staging copy
// and the counters when the layout is right (a whole number of words after a 4-byte header;
// a mute frame of exactly 4 bytes with flag 00 or 01; a status request of exactly 6 bytes),
// else only the fault is counted. A frame that never ends is forgotten at the next
// frame_open. The counters (blockWrites, wordsWritten, resets, commits, muteCommands,
// otherAddress, unknownCommand, badLength, statusRequests, in that order in counts[]) wrap at
// 32 bits.
`default_nettype none

module zuv_processor #(
    parameter integer MAX_PAYLOAD = 65536,  // the longest payload the wire decoder passes on
    parameter integer SLOTS       = 1       // slots 0 .. SLOTS - 1 are held (1 to 256)
) (
    input  wire         clk,
    input  wire         rst,
    input  wire         frame_open,
    input  wire         frame_byte,
    input  wire [7:0]   frame_data,
    input  wire         frame_end,
    output wire [159:0] reset_regs,  // 0000-0004, register 0000 in bits 31..0
    output wire [159:0] coeff_regs,  // 2000-2004
    output reg  [31:0]  commit_reg,  // 2020
    output wire [160*SLOTS-1:0] slots,  // slot n from bit 160 n: B0 first, then B1, B2, A1, A2
    output reg          muted,
    output reg          status_request,  // one clock, at the end of a status request
    output reg  [31:0]  status_token,    // of the last status request (0 after reset)
    output wire [287:0] counts
);
    localparam [7:0]  DEVICE_ADDRESS = 8'hF1;
    localparam [7:0]  CMD_BLOCK_WRITE = 8'h00;
    localparam [7:0]  CMD_MUTE = 8'h02;
    localparam [7:0]  CMD_STATUS = 8'h03;
    // Register blocks of BLOCK_WORDS words; each starts at a multiple of 8.
    localparam [15:0] REG_RESET_BLOCK = 16'h0000;
    localparam [15:0] REG_COEFFS = 16'h2000;
    localparam [15:0] REG_COMMIT = 16'h2020;
    localparam [2:0]  BLOCK_WORDS = 3'd5;
    localparam [23:0] COMMIT_TAG = 24'h000005;  // bits 31..8 of a commit word, 0x500 + slot
    // Payload layouts, in bytes.
    localparam integer LENGTH_W = $clog2(MAX_PAYLOAD + 1);
    localparam [LENGTH_W-1:0] AT_ADDRESS = 0, AT_COMMAND = 1, AT_BYTE2 = 2, AT_BYTE3 = 3;
    localparam [LENGTH_W-1:0] HEADER_BYTES = 4;  // address, command, two bytes of arguments
    localparam [LENGTH_W-1:0] MUTE_BYTES = 4;
    localparam [LENGTH_W-1:0] STATUS_BYTES = 6;
    localparam [LENGTH_W-1:0] LENGTH_ONE = 1;

    localparam integer C_BLOCK = 0, C_WORDS = 1, C_RESETS = 2, C_COMMITS = 3, C_MUTE = 4,
                       C_OTHER = 5, C_UNKNOWN = 6, C_BADLEN = 7, C_STATUS = 8;

    // The registers as committed by the frames applied so far.
    reg [31:0] rblock_q [0:4];   // the reset block, 0000-0004
    reg [31:0] cof_q [0:4];
    reg [31:0] slot_q [0:5*SLOTS-1];  // slot n's five from 5 n
    // Staged by the open frame, and which of them it wrote.
    reg [31:0] rblock_s [0:4];
    reg [31:0] cof_s [0:4];
    reg [31:0] slot_s [0:5*SLOTS-1];
    reg [31:0] commit_s;
    reg [4:0]  rblock_v, cof_v;
    reg        commit_v;
    reg [SLOTS-1:0] slot_v;
    reg        committed, bad_commit;
    reg [31:0] cnt [0:8];

    // The open frame as parsed so far.
    reg [LENGTH_W-1:0] length;   // payload bytes so far
    reg [7:0]  address, command, byte2, byte3;
    reg [15:0] start, pointer;
    reg [23:0] partial;          // low three bytes of the word being assembled

    genvar g;
    generate
        for (g = 0; g < 5; g = g + 1) begin : g_out
            assign reset_regs[32 * g +: 32] = rblock_q[g];
            assign coeff_regs[32 * g +: 32] = cof_q[g];
        end
        for (g = 0; g < 5 * SLOTS; g = g + 1) begin : g_slot
            assign slots[32 * g +: 32] = slot_q[g];
        end
        for (g = 0; g < 9; g = g + 1) begin : g_cnt
            assign counts[32 * g +: 32] = cnt[g];
        end
    endgenerate

    wire [31:0] word = {frame_data, partial};
    wire        word_done = frame_byte && length >= HEADER_BYTES && length[1:0] == 2'd3;
    wire        at_reset = pointer[15:3] == REG_RESET_BLOCK[15:3] && pointer[2:0] < BLOCK_WORDS;
    wire        at_coeff = pointer[15:3] == REG_COEFFS[15:3] && pointer[2:0] < BLOCK_WORDS;
    wire        at_commit = pointer == REG_COMMIT;
    wire        commit_word = word[31:8] == COMMIT_TAG;

    // The coefficient registers as the open frame sees them.
    function [31:0] coeff_now(input [2:0] n);
        coeff_now = cof_v[n] ? cof_s[n] : cof_q[n];
    endfunction

    // What the end marker applies: decided by the frame as parsed.
    wire frame_close = frame_end && !frame_open && !frame_byte;
    wire ok_address = address == DEVICE_ADDRESS;
    wire is_mute = command == CMD_MUTE;
    wire is_block = command == CMD_BLOCK_WRITE;
    wire is_status = command == CMD_STATUS;
    wire mute_ok = length == MUTE_BYTES && byte2 == 8'h00 && byte3[7:1] == 7'd0;
    wire block_ok = length >= HEADER_BYTES && length[1:0] == 2'd0;
    wire [LENGTH_W-1:0] words = (length - HEADER_BYTES) >> 2;  // of a block write whose layout is right
    wire no_command = length == {LENGTH_W{1'b0}} || (ok_address && length == LENGTH_ONE);
    wire apply_block = frame_close && !no_command && ok_address && !is_mute && !is_status && is_block && block_ok;

    integer i, n;

    // Parse: the header bytes, the register pointer and the word being assembled.
    always @(posedge clk) begin
        if (rst) begin
            length <= {LENGTH_W{1'b0}};
            address <= 8'd0;
            command <= 8'd0;
            byte2 <= 8'd0;
            byte3 <= 8'd0;
            start <= 16'd0;
            pointer <= 16'd0;
            partial <= 24'd0;
        end else if (frame_open) begin
            length <= {LENGTH_W{1'b0}};
        end else if (frame_byte) begin
            length <= length + LENGTH_ONE;
            partial <= {frame_data, partial[23:8]};
            case (length)
            AT_ADDRESS: address <= frame_data;
            AT_COMMAND: command <= frame_data;
            AT_BYTE2: byte2 <= frame_data;
            AT_BYTE3: begin
                byte3 <= frame_data;
                start <= {byte2, frame_data};
                pointer <= {byte2, frame_data};
            end
            default: ;
            endcase
            if (word_done)
                pointer <= pointer + 16'd1;
        end
    end

    // Stage: each word of a block write into the copy the end marker applies; a new frame and
    // every end marker spend it.
    always @(posedge clk) begin
        if (rst) begin
            for (i = 0; i < 5; i = i + 1) begin
                rblock_s[i] <= 32'd0;
                cof_s[i] <= 32'd0;
            end
            for (i = 0; i < 5 * SLOTS; i = i + 1)
                slot_s[i] <= 32'd0;
            commit_s <= 32'd0;
            rblock_v <= 5'd0;
            cof_v <= 5'd0;
            commit_v <= 1'b0;
            slot_v <= {SLOTS{1'b0}};
            committed <= 1'b0;
            bad_commit <= 1'b0;
        end else if (frame_open || frame_close) begin
            rblock_v <= 5'd0;
            cof_v <= 5'd0;
            commit_v <= 1'b0;
            slot_v <= {SLOTS{1'b0}};
            committed <= 1'b0;
            bad_commit <= 1'b0;
        end else if (word_done) begin
            if (at_reset) begin
                rblock_s[pointer[2:0]] <= word;
                rblock_v[pointer[2:0]] <= 1'b1;
            end
            if (at_coeff) begin
                cof_s[pointer[2:0]] <= word;
                cof_v[pointer[2:0]] <= 1'b1;
            end
            if (at_commit) begin
                commit_s <= word;
                commit_v <= 1'b1;
                committed <= commit_word;
                bad_commit <= !commit_word;
                for (n = 0; n < SLOTS; n = n + 1)
                    if (commit_word && {24'd0, word[7:0]} == n) begin
                        for (i = 0; i < 5; i = i + 1)
                            slot_s[5 * n + i] <= coeff_now(i[2:0]);
                        slot_v[n] <= 1'b1;
                    end
            end
        end
    end

    // Commit: at the end marker, the staged registers of a block write whose layout is right.
    always @(posedge clk) begin
        if (rst) begin
            for (i = 0; i < 5; i = i + 1) begin
                rblock_q[i] <= 32'd0;
                cof_q[i] <= 32'd0;
            end
            for (i = 0; i < 5 * SLOTS; i = i + 1)
                slot_q[i] <= 32'd0;
            commit_reg <= 32'd0;
        end else if (apply_block) begin
            for (i = 0; i < 5; i = i + 1) begin
                if (rblock_v[i]) rblock_q[i] <= rblock_s[i];
                if (cof_v[i]) cof_q[i] <= cof_s[i];
            end
            for (i = 0; i < 5 * SLOTS; i = i + 1)
                if (slot_v[i / 5]) slot_q[i] <= slot_s[i];
            if (commit_v)
                commit_reg <= commit_s;
        end
    end

    // Commit: the mute, the status request and the counters, at the end marker.
    always @(posedge clk) begin
        status_request <= 1'b0;
        if (rst) begin
            for (i = 0; i < 9; i = i + 1)
                cnt[i] <= 32'd0;
            status_token <= 32'd0;
            muted <= 1'b0;
        end else if (frame_close) begin
            if (no_command)
                cnt[C_BADLEN] <= cnt[C_BADLEN] + 32'd1;
            else if (!ok_address)
                cnt[C_OTHER] <= cnt[C_OTHER] + 32'd1;
            else if (is_mute) begin
                if (mute_ok) begin
                    muted <= byte3[0];
                    cnt[C_MUTE] <= cnt[C_MUTE] + 32'd1;
                end else
                    cnt[C_BADLEN] <= cnt[C_BADLEN] + 32'd1;
            end else if (is_status) begin
                if (length == STATUS_BYTES) begin
                    // Bytes 2-5: byte2, then the three the word assembly holds.
                    status_token <= {partial, byte2};
                    status_request <= 1'b1;
                    cnt[C_STATUS] <= cnt[C_STATUS] + 32'd1;
                end else
                    cnt[C_BADLEN] <= cnt[C_BADLEN] + 32'd1;
            end else if (!is_block)
                cnt[C_UNKNOWN] <= cnt[C_UNKNOWN] + 32'd1;
            else if (!block_ok)
                cnt[C_BADLEN] <= cnt[C_BADLEN] + 32'd1;
            else begin
                cnt[C_BLOCK] <= cnt[C_BLOCK] + 32'd1;
                cnt[C_WORDS] <= cnt[C_WORDS] + {{(32 - LENGTH_W){1'b0}}, words};
                if (start == REG_RESET_BLOCK)
                    cnt[C_RESETS] <= cnt[C_RESETS] + 32'd1;
                if (committed)
                    cnt[C_COMMITS] <= cnt[C_COMMITS] + 32'd1;
                if (bad_commit)
                    cnt[C_UNKNOWN] <= cnt[C_UNKNOWN] + 32'd1;
            end
        end
    end
endmodule

`default_nettype wire
