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
// n; only slot 0 is held (it is the one that runs), commits to other slots are counted and do
// nothing else; any other word at 2020 is stored and counted as an unknown command. A block
// write at 0000 is counted as a reset and is otherwise a block write like any other.
//
// While a frame comes in, its words go into a staging copy; frame_end applies the staging copy
// and the counters when the layout is right (a whole number of words after a 4-byte header;
// a mute frame of exactly 4 bytes with flag 00 or 01; a status request of exactly 6 bytes),
// else only the fault is counted. A frame that never ends is forgotten at the next
// frame_open. The counters (blockWrites, wordsWritten, resets, commits, muteCommands,
// otherAddress, unknownCommand, badLength, statusRequests, in that order in counts[]) wrap at
// 32 bits.
module zuv_processor (
    input  wire         clk,
    input  wire         rst,
    input  wire         frame_open,
    input  wire         frame_byte,
    input  wire [7:0]   frame_data,
    input  wire         frame_end,
    output wire [159:0] reset_regs,  // 0000-0004, register 0000 in bits 31..0
    output wire [159:0] coeff_regs,  // 2000-2004
    output reg  [31:0]  commit_reg,  // 2020
    output wire [159:0] slot0,       // B0 in bits 31..0, then B1, B2, A1, A2
    output reg          muted,
    output reg          status_request,  // one clock, at the end of a status request
    output reg  [31:0]  status_token,    // of the last status request (0 after reset)
    output wire [287:0] counts
);
    localparam integer C_BLOCK = 0, C_WORDS = 1, C_RESETS = 2, C_COMMITS = 3, C_MUTE = 4,
                       C_OTHER = 5, C_UNKNOWN = 6, C_BADLEN = 7, C_STATUS = 8;

    reg [31:0] rst_q [0:4];   // committed registers
    reg [31:0] cof_q [0:4];
    reg [31:0] slot_q [0:4];
    reg [31:0] rst_s [0:4];   // staged by the open frame
    reg [31:0] cof_s [0:4];
    reg [31:0] slot_s [0:4];
    reg [31:0] commit_s;
    reg [4:0]  rst_v, cof_v;  // staged and valid
    reg        commit_v, slot_v;
    reg        committed, bad_commit;
    reg [31:0] cnt [0:8];

    reg [16:0] length;        // payload bytes so far
    reg [7:0]  address, command, byte2, byte3;
    reg [15:0] start, pointer;
    reg [23:0] partial;       // low three bytes of the word being assembled

    genvar g;
    generate
        for (g = 0; g < 5; g = g + 1) begin : g_out
            assign reset_regs[32 * g +: 32] = rst_q[g];
            assign coeff_regs[32 * g +: 32] = cof_q[g];
            assign slot0[32 * g +: 32] = slot_q[g];
        end
        for (g = 0; g < 9; g = g + 1) begin : g_cnt
            assign counts[32 * g +: 32] = cnt[g];
        end
    endgenerate

    wire [31:0] word = {frame_data, partial};
    wire        word_done = frame_byte && length >= 17'd4 && length[1:0] == 2'd3;
    wire        at_reset = pointer[15:3] == 13'h0000 && pointer[2:0] <= 3'd4;
    wire        at_coeff = pointer[15:3] == 13'h0400 && pointer[2:0] <= 3'd4;
    wire        at_commit = pointer == 16'h2020;
    wire        commit_word = word[31:8] == 24'h000005;

    // The coefficient registers as the open frame sees them.
    function [31:0] coeff_now(input [2:0] n);
        coeff_now = cof_v[n] ? cof_s[n] : cof_q[n];
    endfunction

    wire ok_address = address == 8'hF1;
    wire is_mute = command == 8'h02;
    wire is_block = command == 8'h00;
    wire is_status = command == 8'h03;
    wire mute_ok = length == 17'd4 && byte2 == 8'h00 && byte3[7:1] == 7'd0;
    wire block_ok = length >= 17'd4 && length[1:0] == 2'd0;
    wire [16:0] words = (length - 17'd4) >> 2;  // of a block write whose layout is right

    integer i;
    always @(posedge clk) begin
        status_request <= 1'b0;
        if (rst) begin
            for (i = 0; i < 5; i = i + 1) begin
                rst_q[i] <= 32'd0;
                cof_q[i] <= 32'd0;
                slot_q[i] <= 32'd0;
                rst_s[i] <= 32'd0;
                cof_s[i] <= 32'd0;
                slot_s[i] <= 32'd0;
            end
            for (i = 0; i < 9; i = i + 1)
                cnt[i] <= 32'd0;
            status_token <= 32'd0;
            commit_reg <= 32'd0;
            commit_s <= 32'd0;
            rst_v <= 5'd0;
            cof_v <= 5'd0;
            commit_v <= 1'b0;
            slot_v <= 1'b0;
            committed <= 1'b0;
            bad_commit <= 1'b0;
            muted <= 1'b0;
            length <= 17'd0;
            address <= 8'd0;
            command <= 8'd0;
            byte2 <= 8'd0;
            byte3 <= 8'd0;
            start <= 16'd0;
            pointer <= 16'd0;
            partial <= 24'd0;
        end else if (frame_open) begin
            rst_v <= 5'd0;
            cof_v <= 5'd0;
            commit_v <= 1'b0;
            slot_v <= 1'b0;
            committed <= 1'b0;
            bad_commit <= 1'b0;
            length <= 17'd0;
        end else if (frame_byte) begin
            length <= length + 17'd1;
            partial <= {frame_data, partial[23:8]};
            case (length)
            17'd0: address <= frame_data;
            17'd1: command <= frame_data;
            17'd2: byte2 <= frame_data;
            17'd3: begin
                byte3 <= frame_data;
                start <= {byte2, frame_data};
                pointer <= {byte2, frame_data};
            end
            default: ;
            endcase
            if (word_done) begin
                pointer <= pointer + 16'd1;
                if (at_reset) begin
                    rst_s[pointer[2:0]] <= word;
                    rst_v[pointer[2:0]] <= 1'b1;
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
                    if (commit_word && word[7:0] == 8'd0) begin
                        for (i = 0; i < 5; i = i + 1)
                            slot_s[i] <= coeff_now(i[2:0]);
                        slot_v <= 1'b1;
                    end
                end
            end
        end else if (frame_end) begin
            if (length == 17'd0 || (ok_address && length == 17'd1))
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
                if (length == 17'd6) begin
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
                cnt[C_WORDS] <= cnt[C_WORDS] + {15'd0, words};
                if (start == 16'h0000)
                    cnt[C_RESETS] <= cnt[C_RESETS] + 32'd1;
                if (committed)
                    cnt[C_COMMITS] <= cnt[C_COMMITS] + 32'd1;
                if (bad_commit)
                    cnt[C_UNKNOWN] <= cnt[C_UNKNOWN] + 32'd1;
                for (i = 0; i < 5; i = i + 1) begin
                    if (rst_v[i]) rst_q[i] <= rst_s[i];
                    if (cof_v[i]) cof_q[i] <= cof_s[i];
                    if (slot_v) slot_q[i] <= slot_s[i];
                end
                if (commit_v)
                    commit_reg <= commit_s;
            end
            // Staging is spent: a second end marker cannot reapply it.
            rst_v <= 5'd0;
            cof_v <= 5'd0;
            commit_v <= 1'b0;
            slot_v <= 1'b0;
            committed <= 1'b0;
            bad_commit <= 1'b0;
        end
    end
endmodule
